#pragma once
// A layout that cannot be read or instantiated. The message names the layout, and the node and
// component where it went wrong.
#include <stdexcept>
#include <string>

namespace Engine::UI {

class LayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Engine::UI
