#pragma once
// The answer of a graph request: the base fields (RawResult holds the JSON text) and, for an image
// request, the image (null otherwise).
#include <memory>

#include "platform/facebook/Picture.h"
#include "platform/facebook/ResultBase.h"

namespace Facebook {

struct GraphResult : ResultBase {
    std::shared_ptr<const Picture> Texture;
};

}  // namespace Facebook
