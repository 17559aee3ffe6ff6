/*
 * Builds one event per call and passes it to the manager, which adds the shared facts and then
 * holds or sends it. Each sender starts from NewAction, sets only the fields its event uses and
 * ends in Send. The launch event also gathers the device facts as JSON, and the bug log shortens
 * its two texts first.
 */
#include "Launch/SDK/SendBaseAct.h"

#include <exception>
#include <memory>

#include "Launch/SDK/BITypeID.h"
#include "Launch/SDK/SDKAction.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "libbase/DebugUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Record.h"
#include "platform/engine/Utf8.h"

namespace Vantor2::Launch::SDK {
namespace {

constexpr std::size_t kBugTextUnits = 1000;

// The enum value's name becomes the id text, the same text SDKBaseManager::AddActionReal compares
// against to recognise a bug log. Fields a sender leaves alone keep the SDKAction defaults,
// including the send level.
std::shared_ptr<SDKAction> NewAction(BITypeID id) {
    auto action = std::make_shared<SDKAction>();
    action->id = Engine::EnumValueName(id);
    return action;
}

// After the manager is gone (the process is quitting) there is nobody to send to; an error logged
// then must not take the process down with it.
void Send(std::shared_ptr<SDKAction> action) {
    if (auto* manager = SDKBaseManager::Instance()) manager->AddAction(std::move(action));
}

}  // namespace

void SendBaseAct::ActLaunch(const std::string& type) {
    auto a = NewAction(BITypeID::RE_launch);
    a->act = "launch";
    a->type = type;
    a->obj = RuntimeDeviceSystemInfo();
    Send(a);
}

void SendBaseAct::ActUpdateOpen(const std::string& from, const std::string& obj) {
    auto a = NewAction(BITypeID::RE_update_open);
    a->act = "update_open";
    a->from = from;
    a->obj = obj;
    Send(a);
}

void SendBaseAct::ActRemote(const std::string& act, const std::string& obj) {
    auto a = NewAction(BITypeID::RE_remote);
    a->act = act;
    a->obj = obj;
    Send(a);
}

void SendBaseAct::ActGM() {
    auto a = NewAction(BITypeID::RE_gm);
    a->act = "gm_init";
    Send(a);
}

void SendBaseAct::ActBugLog(std::int64_t bug_index, const std::string& msg, const std::string& stackInfo,
                            std::int32_t sendLv) {
    auto a = NewAction(BITypeID::RE_bug_log);
    a->act = "bug_log";
    a->sequence = bug_index;
    // The two texts are cut separately: a 1500-letter ASCII message keeps its first 1000 letters,
    // however long the stack text is.
    a->obj = CutUtf16(msg, kBugTextUnits);
    a->type = CutUtf16(stackInfo, kBugTextUnits);
    a->flag_send_lv = sendLv;
    Send(a);
}

void SendBaseAct::ActHotFix(const std::string& act, const std::string& from, const std::string& type,
                            const std::string& obj, std::int64_t amount) {
    auto a = NewAction(BITypeID::RE_hotfix);
    a->act = act;
    a->from = from;
    a->type = type;
    a->obj = obj;
    a->amount = amount;
    Send(a);
}

void SendBaseAct::ActForceUpdate(const std::string& act, const std::string& from, const std::string& obj) {
    auto a = NewAction(BITypeID::RE_hotfix);
    a->act = act;
    a->from = from;
    a->obj = obj;
    Send(a);
}

void SendBaseAct::ActLoading(const std::string& type, std::int64_t sequence) {
    auto a = NewAction(BITypeID::RE_loading);
    a->type = type;
    a->sequence = sequence;
    Send(a);
}

void SendBaseAct::ActPrivacy(const std::string& act) {
    auto a = NewAction(BITypeID::RE_vantor2_privacy);
    a->act = act;
    Send(a);
}

std::string SendBaseAct::RuntimeDeviceSystemInfo() {
    try {
        Engine::Json info = Engine::Json::object();
        for (auto& [name, text] : Engine::Application::DeviceProperties()) info[name] = text;
        // Indent -1 keeps the JSON on one line, and the replace handler substitutes invalid UTF-8
        // bytes where the default handler would throw.
        return info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        // The failure ends here, so ActLaunch still sends its event, with an empty obj.
        Qor::Utils::DebugUtils::LogErrorWithEvent(30, "SDKSendAct", "获取硬件信息失败！！");
        return "";
    }
}

// The prefix length is used as a byte count for substr. With units = 2, "a" followed by an emoji
// outside the 16-bit range keeps only "a": the emoji needs two units, three in total.
std::string SendBaseAct::CutUtf16(const std::string& text, std::size_t units) {
    return text.substr(0, Engine::Utf8::Utf16Prefix(text, units));
}

}  // namespace Vantor2::Launch::SDK
