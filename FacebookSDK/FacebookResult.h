#pragma once
// What every login or profile request of FacebookSDKHelper ends with: the user (or null), an error
// text (empty when there is none) and whether the user is logged in and the request reached the
// profile stage. Each request creates a fresh one. A plain value owned by whoever receives it.
#include <memory>
#include <string>

#include "FacebookSDK/FacebookUserInfo.h"

namespace FacebookSDK {

struct FacebookResult {
    std::shared_ptr<FacebookUserInfo> info;
    std::string errorMsg;
    bool loginStatus = false;
};

}  // namespace FacebookSDK
