#pragma once
// The ad events of one ad show, in slot order. Called on the main thread.
namespace Pier {

class AdListener {
  public:
    virtual ~AdListener() = default;
    virtual void OnAdLoaded() = 0;
    virtual void OnAdLoadFailed() = 0;
    virtual void OnAdShowFailed() = 0;
    virtual void OnAdClicked() = 0;
    virtual void OnAdShowed() = 0;
    virtual void OnAdRewarded() = 0;
    virtual void OnAdClosed() = 0;
};

}  // namespace Pier
