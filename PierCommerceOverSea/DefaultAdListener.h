#pragma once
// The ad listener the facade takes: each event is queued on the callback dispatcher
// (PierSDKCallback::SetEnquene) and then hands its AdListenerMethodName to `callback`. The
// dispatcher holds registered listeners by shared pointer until the process ends. Main thread;
// REQUIRES: the dispatcher is alive (PierSDK::Agent() was used).
#include <functional>

#include "PierCommerceOverSea/AdListener.h"
#include "PierCommerceOverSea/AdListenerMethodName.h"

namespace Pier {

class DefaultAdListener : public AdListener {
  public:
    explicit DefaultAdListener(std::function<void(AdListenerMethodName)> action)
        : callback(std::move(action)) {}

    void OnAdLoaded() override { PostMainThread(AdListenerMethodName::OnAdLoaded); }
    void OnAdLoadFailed() override { PostMainThread(AdListenerMethodName::OnAdLoadFailed); }
    void OnAdShowFailed() override { PostMainThread(AdListenerMethodName::OnAdShowFailed); }
    void OnAdClicked() override { PostMainThread(AdListenerMethodName::OnAdClicked); }
    void OnAdShowed() override { PostMainThread(AdListenerMethodName::OnAdShowed); }
    void OnAdRewarded() override { PostMainThread(AdListenerMethodName::OnAdRewarded); }
    void OnAdClosed() override { PostMainThread(AdListenerMethodName::OnAdClosed); }

    // Queues callback(methodName) on the dispatcher (nothing runs when callback is empty).
    void PostMainThread(AdListenerMethodName methodName);

    std::function<void(AdListenerMethodName)> callback;
};

}  // namespace Pier
