#pragma once
// The callback dispatcher of the commerce bridge: the component on the scene object
// "PierSDKCallback" that receives every native answer (send-message method "SDKCallBack"), matches
// it to the callback or ad listener registered under its call id or ad key, and runs that on the
// main thread from its per-frame drain, never inside the request call.
//
// Message forms, fields split at every '|' with empty fields kept (no escaping):
//   result:   callId|code|data|message   (code 1 = success; data JSON, "{}" when missing or empty)
//   ad event: adKey|eventName
// Registrations live until the process ends (one id may answer many times). PierSDK creates the one
// component; it keeps its object across scene loads. Main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "PierCommerceOverSea/DefaultAdListener.h"
#include "PierCommerceOverSea/PierSDKResult.h"
#include "platform/engine/Component.h"

namespace Pier {

class PierSDKCallback : public Engine::Component {
  public:
    static constexpr const char* kObjectName = "PierSDKCallback";
    static constexpr const char* kMethodName = "SDKCallBack";
    static inline const std::string AdMark = "AD";

    PierSDKCallback();
    ~PierSDKCallback() override;

    // The live dispatcher, or nullptr before PierSDK::Agent() first ran (and after its object died).
    static PierSDKCallback* Instance() { return _instance; }

    // Entry point of every native message. Throws std::invalid_argument when a result message's
    // code is not a decimal 32-bit integer (the engine's message delivery logs it).
    void SDKCallBack(const std::string& msgName);
    // Registers a result callback; returns its call id ("1", "2", ...), or "-1" (nothing registered)
    // for an empty callback.
    std::string BindCallBack(PierSDKResultCallback callback);
    // Registers an ad listener under "AD_<placement>_<n>" (replacing an entry of that key) and
    // returns the key. The placement is the AdType member's name.
    std::string BindAdCallBack(std::shared_ptr<DefaultAdListener> callback, const std::string& adPlacement);
    void Enquene(std::function<void()> action);
    // Enquene on the live dispatcher. Throws std::logic_error when there is none.
    static void SetEnquene(std::function<void()> action);

    // Runs queued actions until the queue is empty; actions queued meanwhile run too. An action that
    // throws ends this drain (the exception is logged); the rest runs from the next drain on.
    void Update() override;
    // Hands pause (true) and resume (false) to the facade's delegate (PierSDK::GetInstance()), the
    // one that speaks to the native side; other delegates a host made are not told.
    void OnPause(bool paused) override;

    std::size_t QueuedActions() const { return actions.size(); }

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class V>
    using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

    void OnResultMessage(std::string_view callId, const std::vector<std::string_view>& fields);
    void OnAdEventMessage(std::string_view adKey, const std::vector<std::string_view>& fields);

    static inline PierSDKCallback* _instance = nullptr;

    std::deque<std::function<void()>> actions;
    TextMap<PierSDKResultCallback> _callbackDic;
    TextMap<std::shared_ptr<DefaultAdListener>> _adCallbackDic;
    int _callIdentifier = 0;
    std::vector<std::string_view> fields_;  // reused by each message
};

}  // namespace Pier
