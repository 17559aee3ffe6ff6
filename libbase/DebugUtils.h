#pragma once
// The levelled logging front end of the launcher, the framework, the services and the game code.
// Messages below LogLevel are dropped before any formatting. With arguments the text is a composite
// format ("{0} err: data = {1}"); without, it is written as it stands. The level and callbacks are
// plain process-wide state, set on the main thread at start-up.
#include <string>
#include <type_traits>
#include <vector>

#include "libbase/DebugFormat.h"
#include "platform/engine/Color.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Log.h"

namespace Qor::Utils {

class DebugUtils {
  public:
    enum class DebugLogLevel { Off = 0, Error = 1, Warnning = 2, Info = 3, Debug = 4 };
    using ErrorEvent = Engine::Delegate<void(int, const std::string&, const std::string&)>;
    using LogMessageReceived =
        Engine::Delegate<void(const std::string&, const std::string&, Engine::LogType)>;

    static DebugLogLevel LogLevel;

    // Stores both callbacks (replacing what was stored); with UseLumoLogHandler, subscribes
    // LumoLogHandler to the engine's log-message event once more.
    static void Init(ErrorEvent errEventCallback, LogMessageReceived logMessageReceivedCallback,
                     bool UseLumoLogHandler);

    template <class... A>
        requires(sizeof...(A) == 0 ||
                 !std::is_same_v<std::decay_t<std::tuple_element_t<0, std::tuple<A..., int>>>, Engine::Color>)
    static void Log(const std::string& fmt, A&&... args) {
        if (LogLevel < DebugLogLevel::Info) return;
        Engine::Log::Info(Compose(fmt, std::forward<A>(args)...));
    }
    // A coloured message: the text (formatted when args are given) in the colour tag template.
    template <class... A>
    static void Log(const std::string& text, const Engine::Color& color, A&&... args) {
        if (LogLevel < DebugLogLevel::Info) return;
        Engine::Log::Info(Colored(Compose(text, std::forward<A>(args)...), color));
    }
    template <class... A>
    static void LogWarning(const std::string& fmt, A&&... args) {
        if (LogLevel < DebugLogLevel::Warnning) return;
        Engine::Log::Warning(Compose(fmt, std::forward<A>(args)...));
    }
    template <class... A>
    static void LogError(const std::string& fmt, A&&... args) {
        if (LogLevel < DebugLogLevel::Error) return;
        Engine::Log::Error(Compose(fmt, std::forward<A>(args)...));
    }
    template <class... A>
    static void LogErrorWithEvent(int bugIndex, const std::string& tag, const std::string& fmt, A&&... args) {
        if (LogLevel < DebugLogLevel::Error) return;
        std::string text = Compose(fmt, std::forward<A>(args)...);
        Engine::Log::Error(text);
        if (ErrorEventCallback) ErrorEventCallback(bugIndex, tag, text);
    }

    // The calling method's own name ("Init"), or "null" when the compiler cannot tell it. Only the
    // name: the class is already in the message, and a compiler's full signature (return type,
    // namespaces, parameter types) is not a text for a log line. `caller` is filled in by the compiler.
    static std::string FuncName(const char* caller = __builtin_FUNCTION());

    // The engine hook: hands every engine log message to the forwarding callback, if one is set.
    static void LumoLogHandler(const std::string& condition, const std::string& stackTrace,
                               Engine::LogType type);

    // "<color=#RRGGBB>text</color>"
    static std::string Colored(const std::string& text, const Engine::Color& color);

  private:
    template <class... A>
    static std::string Compose(const std::string& fmt, A&&... args) {
        if constexpr (sizeof...(A) == 0)
            return fmt;
        else
            return DebugFormat::Format(fmt, std::vector<FormatArg>{FormatArg(std::forward<A>(args))...});
    }

    static ErrorEvent ErrorEventCallback;
    static const std::string logTemplate;
    static LogMessageReceived sLogMessageReceivedCallback;
};

}  // namespace Qor::Utils
