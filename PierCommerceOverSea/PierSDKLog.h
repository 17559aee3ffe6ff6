#pragma once
// The commerce bridge's own switchable logger. SetLog reads the switch from the SDK configuration's
// "isDebug" and turns the engine's global log output on or off with it (the whole application's,
// not only the bridge's). Every line it writes has purchase tokens masked (SecretMask). Main thread.
#include <string>
#include <vector>

#include "libbase/DebugFormat.h"

namespace Pier {

class PierSDKLog {
  public:
    // enable = the configuration text (PierSDK::Agent().GetPierSDKConfig()) is a JSON object whose
    // member "isDebug" is the literal true; anything else (a text "true", no member, no JSON) gives
    // false. Then switches the engine log to enable.
    static void SetLog();
    // The same rule applied to a given configuration text, without touching the engine log.
    static bool ReadSwitch(const std::string& configText);
    static bool EnableLog() { return enable; }
    // Tests and hosts.
    static void SetEnable(bool on) { enable = on; }

    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
    static void LogException(const std::exception& e);
    static void LogAssertion(const std::string&) {}

    // Composite formats ("{0}") as DebugUtils fills them.
    template <class... A>
    static void LogFormat(const std::string& format, const A&... args) {
        if (enable) Log(Fill(format, {Qor::Utils::FormatArg(args)...}));
    }
    template <class... A>
    static void LogWarningFormat(const std::string& format, const A&... args) {
        if (enable) LogWarning(Fill(format, {Qor::Utils::FormatArg(args)...}));
    }
    template <class... A>
    static void LogErrorFormat(const std::string& format, const A&... args) {
        if (enable) LogError(Fill(format, {Qor::Utils::FormatArg(args)...}));
    }
    template <class... A>
    static void LogAssertionFormat(const std::string&, const A&...) {}

  private:
    static std::string Fill(const std::string& format, const std::vector<Qor::Utils::FormatArg>& args);
    static inline bool enable = false;
};

}  // namespace Pier
