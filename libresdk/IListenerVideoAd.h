#pragma once
// The game's listener of one rewarded-video show. The game owns it and keeps it alive while the
// helper holds it (a shared_ptr); calls come on the main thread, each with the AdExtraInfo of the
// show (null when the show's description was already forgotten).
#include <memory>

#include "libresdk/AdExtraInfo.h"

namespace Qor::SDK {

class IListenerVideoAd {
  public:
    virtual ~IListenerVideoAd() = default;
    virtual void OnAdLoaded() = 0;
    virtual void OnAdLoadFailed() = 0;
    virtual void OnAdShowFailed(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdRewarded(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdClicked(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdShowed(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdClosed(std::shared_ptr<AdExtraInfo> info) = 0;
};

}  // namespace Qor::SDK
