#include "platform/ui/Screen.h"

#include "platform/engine/Runtime.h"

namespace Engine::UI {
namespace {
struct State {
    long long generation = -1;
    int width = 1080, height = 1920;
    float dpi = 160;
};
State& Current() {
    static State s;
    // A reset Runtime is a new process for the interface too.
    if (long long g = Runtime::Get().generation(); s.generation != g) s = State{g};
    return s;
}
}  // namespace

int Screen::width() { return Current().width; }
int Screen::height() { return Current().height; }
float Screen::dpi() { return Current().dpi; }

void Screen::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    auto& s = Current();
    s.width = width;
    s.height = height;
}

void Screen::SetDpi(float dpi) {
    if (dpi > 0) Current().dpi = dpi;
}

}  // namespace Engine::UI
