#pragma once
// The screen the interface is shown on, in pixels and dots per inch: a view of the screen in the
// application's device facts (Engine::Application::device()), which the host, the launcher's options
// and tests set; SetSize and SetDpi write them there. Main thread.
namespace Engine::UI {

class Screen {
  public:
    // At least 1 each, whatever the facts say, so that geometry never divides by zero.
    static int width();
    static int height();
    static float dpi();
    // REQUIRES: width and height above zero (other values are ignored).
    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
};

}  // namespace Engine::UI
