#pragma once
// A picture or a plain coloured area filling the node's rectangle. `sprite` is the path of a
// picture in the built-in resources, or none for a plain area of `color`. Main thread.
#include <optional>
#include <string>

#include "platform/ui/Graphic.h"

namespace Engine::UI {

class Image : public Graphic {
  public:
    std::optional<std::string> sprite;
};

}  // namespace Engine::UI
