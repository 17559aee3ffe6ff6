#pragma once
// The answer of a link share: the base fields and the id of the post (empty when nothing was posted).
#include <string>

#include "platform/facebook/ResultBase.h"

namespace Facebook {

struct ShareResult : ResultBase {
    std::string PostId;
};

}  // namespace Facebook
