#pragma once
// The launcher's business-intelligence event senders. Each builds a new SDKAction, fills the fields
// of its event and hands it to SDKBaseManager::Instance()->AddAction (which enriches, caches or
// sends it). Class-level operations only; main thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vantor2::Launch::SDK {

class SendBaseAct {
  public:
    static constexpr std::int32_t DEFAULT_SEND_LV = 3;

    // "RE_launch", act "launch", the type given ("主包启动", "热更启动"), obj the device text.
    static void ActLaunch(const std::string& type);
    static void ActUpdateOpen(const std::string& from, const std::string& obj);
    static void ActRemote(const std::string& act, const std::string& obj);
    static void ActGM();
    // "RE_bug_log": sequence the bug index, obj the message, type the stack text (each text cut to
    // its first 1000 UTF-16 code units), the send level given.
    static void ActBugLog(std::int64_t bug_index, const std::string& msg, const std::string& stackInfo,
                          std::int32_t sendLv);
    static void ActHotFix(const std::string& act, const std::string& from, const std::string& type,
                          const std::string& obj, std::int64_t amount);
    // Sent as "RE_hotfix", not "RE_forceupdate".
    static void ActForceUpdate(const std::string& act, const std::string& from, const std::string& obj);
    static void ActLoading(const std::string& type, std::int64_t sequence);
    static void ActPrivacy(const std::string& act);
    // The engine's device facts as one compact JSON object of texts, in the engine's order; the
    // empty text (and an error event) when a fact cannot be read.
    static std::string RuntimeDeviceSystemInfo();

    // The text cut to at most `units` UTF-16 code units, never inside a character.
    static std::string CutUtf16(const std::string& text, std::size_t units);
};

}  // namespace Vantor2::Launch::SDK
