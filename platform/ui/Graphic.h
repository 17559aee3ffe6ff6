#pragma once
// Something drawn in a node's rectangle: a colour (the image's tint, the text's colour) and whether
// presses can land on it (raycastTarget; a graphic that is not a target lets presses through to
// what lies under it). Main thread.
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"

namespace Engine::UI {

class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
};

}  // namespace Engine::UI
