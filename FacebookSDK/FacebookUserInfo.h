#pragma once
// The user record handed to the game's login callback, filled from one graph answer: id and name
// (null when the answer has none), e-mail address and picture address (empty when absent). Its JSON
// form uses the field names. A plain value owned by whoever receives it.
#include <optional>
#include <string>

#include "platform/engine/Record.h"

namespace FacebookSDK {

struct FacebookUserInfo {
    std::optional<std::string> user_id;
    std::optional<std::string> user_name;
    std::string user_email;
    std::string user_picture_url;
    QOR_FIELDS(FacebookUserInfo, user_id, user_name, user_email, user_picture_url)
};

}  // namespace FacebookSDK
