#pragma once
// The answer of a login: the base fields and, when the user logged in, the access token.
#include <optional>

#include "platform/facebook/AccessToken.h"
#include "platform/facebook/ResultBase.h"

namespace Facebook {

struct LoginResult : ResultBase {
    std::optional<AccessToken> Token;
};

}  // namespace Facebook
