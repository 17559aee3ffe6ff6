/*
 * Turns '|'-separated texts from the native side into callback runs in a later drain. SDKCallBack
 * splits the text and picks the handler by which of the two maps holds the first field; the
 * handler copies what it needs out of the message and queues an action. Update drains that queue
 * in order, and such an action looks its callback up again by id before running it. Both Bind
 * methods draw on one counter. An id must be bound before its message arrives, since an unknown
 * one is dropped.
 */
#include "PierCommerceOverSea/PierSDKCallback.h"

#include <charconv>
#include <stdexcept>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"
#include "platform/engine/SceneObject.h"

namespace Pier {
namespace {

// "7|1||ok" gives "7", "1", "" and "ok", and an empty text gives one empty field, so out[0] exists
// after each call. The views point into text and hold only as long as it does.
void Split(std::string_view text, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// A decimal 32-bit integer with optional surrounding blanks and sign, as the platform's integer
// parse reads it; anything else throws.
int ParseCode(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // from_chars takes a leading '-' but no '+', so the plus is removed by hand; without the next
    // check "+-5" would then pass as -5.
    bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (plus && !s.empty() && s.front() == '-')
        throw std::invalid_argument("Input string was not in a correct format.");
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range)
        throw std::invalid_argument("Value was either too large or too small for an Int32.");
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || (s.front() == '-' && s.size() == 1))
        throw std::invalid_argument("Input string was not in a correct format.");
    return value;
}

AdListenerMethodName EventOf(std::string_view name) {
    if (name == "OnAdLoaded") return AdListenerMethodName::OnAdLoaded;
    if (name == "OnAdLoadFailed") return AdListenerMethodName::OnAdLoadFailed;
    if (name == "OnAdShowFailed") return AdListenerMethodName::OnAdShowFailed;
    if (name == "OnAdRewarded") return AdListenerMethodName::OnAdRewarded;
    if (name == "OnAdShowed") return AdListenerMethodName::OnAdShowed;
    if (name == "OnAdClicked") return AdListenerMethodName::OnAdClicked;
    return AdListenerMethodName::OnAdClosed;
}

}  // namespace

PierSDKCallback::PierSDKCallback() {
    _instance = this;
    RegisterMessageReceiver(kMethodName, [this](const std::string& text) { SDKCallBack(text); });
}

PierSDKCallback::~PierSDKCallback() {
    // A newer dispatcher may have taken over _instance; only the current holder may clear it.
    if (_instance == this) _instance = nullptr;
}

void PierSDKCallback::SDKCallBack(const std::string& msgName) {
    if (PierSDKLog::EnableLog()) PierSDKLog::Log("the platform callback:" + msgName);
    Split(msgName, fields_);
    std::string_view callId = fields_[0];
    if (callId == "-1") {
        PierSDKLog::Log("The callId -1 is invalid!");
        return;
    }
    // TextHash and equal_to<> let find take the view without building a string. Call ids are bare
    // numbers and ad keys start with "AD_", so no id is in both maps.
    if (_callbackDic.find(callId) != _callbackDic.end()) {
        OnResultMessage(callId, fields_);
        return;
    }
    if (_adCallbackDic.find(callId) == _adCallbackDic.end()) {
        if (PierSDKLog::EnableLog()) PierSDKLog::LogError("not find call-> " + std::string(callId));
        return;
    }
    OnAdEventMessage(callId, fields_);
}

void PierSDKCallback::OnResultMessage(std::string_view callId, const std::vector<std::string_view>& fields) {
    // A bare "7" counts as code 0, a failure with data "{}" and no message; in "7|" the code field
    // is present but empty, so ParseCode throws and nothing is queued.
    int code = fields.size() >= 2 ? ParseCode(fields[1]) : 0;
    std::string data = fields.size() >= 3 ? std::string(fields[2]) : std::string("{}");
    std::string msg = fields.size() >= 4 ? std::string(fields[3]) : std::string();
    if (data.empty()) {
        data = "{}";
    } else if (!Engine::Json::accept(data)) {
        // The text travels on as the one member of an object; written by the JSON writer, so quotes
        // and backslashes in it are escaped and the result is JSON.
        std::string error = "malformed JSON";
        try {
            Engine::Json parsed = Engine::Json::parse(data);
            (void)parsed;
        } catch (const nlohmann::json::exception& e) {
            error = e.what();
        }
        PierSDKLog::LogError(error);
        Engine::Json wrapped = Engine::Json::object();
        wrapped["data"] = data;
        // Invalid UTF-8 in the text would make dump throw under its default handler; replace
        // writes U+FFFD instead.
        data = wrapped.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    PierSDKResult result{code == 1, std::move(data), std::move(msg)};
    // The view callId ends with the message, so the action owns a string copy. A callback may bind
    // others while it runs: an unordered_map keeps its elements in place when it grows.
    Enquene([this, id = std::string(callId), result = std::move(result)] {
        auto it = _callbackDic.find(id);
        if (it != _callbackDic.end() && it->second) it->second(result);
    });
}

void PierSDKCallback::OnAdEventMessage(std::string_view adKey, const std::vector<std::string_view>& fields) {
    if (fields.size() < 2) return;
    AdListenerMethodName event = EventOf(fields[1]);
    Enquene([this, key = std::string(adKey), event] {
        auto it = _adCallbackDic.find(key);
        if (it != _adCallbackDic.end() && it->second) it->second->PostMainThread(event);
    });
}

std::string PierSDKCallback::BindCallBack(PierSDKResultCallback callback) {
    if (!callback) return "-1";
    ++_callIdentifier;
    std::string id = std::to_string(_callIdentifier);
    _callbackDic[id] = std::move(callback);
    return id;
}

std::string PierSDKCallback::BindAdCallBack(std::shared_ptr<DefaultAdListener> callback,
                                            const std::string& adPlacement) {
    ++_callIdentifier;
    // With the counter at 1, placement "Banner" gives "AD_Banner_2"; the counter keeps keys for
    // the same placement apart.
    std::string key = AdMark + "_" + adPlacement + "_" + std::to_string(_callIdentifier);
    _adCallbackDic[key] = std::move(callback);
    return key;
}

void PierSDKCallback::Enquene(std::function<void()> action) {
    actions.push_back(std::move(action));
}

void PierSDKCallback::SetEnquene(std::function<void()> action) {
    if (!_instance)
        throw std::logic_error("PierSDKCallback: no live dispatcher (use PierSDK::Agent() first)");
    _instance->Enquene(std::move(action));
}

void PierSDKCallback::Update() {
    while (!actions.empty()) {
        // Taken off the queue before it runs, so an action that throws is not run again by the
        // next drain, and one that queues more does not disturb the entry being run.
        std::function<void()> action = std::move(actions.front());
        actions.pop_front();
        try {
            action();
        } catch (...) {
            Engine::Log::Exception(std::current_exception());
            return;
        }
    }
}

void PierSDKCallback::OnPause(bool paused) {
    PierSDK::GetInstance().OnApplicationPause(paused);
}

}  // namespace Pier
