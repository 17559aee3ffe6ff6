#pragma once
// The commerce SDK's user, as the helper's namespace declares it; no operation uses it. A plain value.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

class PierSDKUserData {
  private:
    [[maybe_unused]] std::int64_t userId = 0;
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::PierSDKUserData, "PierSDKUserData",
               "Qor.SDK.PierSDKHelper.PierSDKUserData")
