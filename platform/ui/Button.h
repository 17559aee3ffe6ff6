#pragma once
// A button: a press runs the listeners of onClick in order. Main thread.
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace Engine::UI {

class Button : public Selectable {
  public:
    UIEvent<> onClick;

    void OnPress(Vector2 screenPoint) override;
};

}  // namespace Engine::UI
