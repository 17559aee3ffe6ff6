#pragma once
// A simpler ad listener for the game code's own use; nothing in the launcher calls it.
#include <memory>

#include "libresdk/AdExtraInfo.h"

namespace Qor::SDK {

class IGameAdListener {
  public:
    virtual ~IGameAdListener() = default;
    virtual void OnAdFailed(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdSuccessed(std::shared_ptr<AdExtraInfo> info) = 0;
    virtual void OnAdClosed(bool canReward, std::shared_ptr<AdExtraInfo> info) = 0;
};

}  // namespace Qor::SDK
