/*
 * Runs the click listeners on a press, unless the button is not interactable.
 */
#include "platform/ui/Button.h"

namespace Engine::UI {

void Button::OnPress(Vector2) {
    if (IsInteractable()) onClick.Invoke();
}

}  // namespace Engine::UI
