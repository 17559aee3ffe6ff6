/*
 * Reads and writes the screen fields of the application's device facts, and holds no state of its
 * own.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

#include "platform/engine/Application.h"

namespace Engine::UI {

int Screen::width() {
    return std::max(1, Application::device().screenWidth);
}
int Screen::height() {
    return std::max(1, Application::device().screenHeight);
}
float Screen::dpi() {
    return Application::device().screenDpi;
}

void Screen::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Edits a copy of the whole record, so the facts other than the two sizes are written back
    // unchanged.
    auto facts = Application::device();
    facts.screenWidth = width;
    facts.screenHeight = height;
    Application::setDevice(std::move(facts));
}

void Screen::SetDpi(float dpi) {
    if (dpi <= 0) return;
    auto facts = Application::device();
    facts.screenDpi = dpi;
    Application::setDevice(std::move(facts));
}

}  // namespace Engine::UI
