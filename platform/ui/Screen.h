#pragma once
// The screen the interface is shown on: its size in pixels and its density. The host sets them
// from the window or device, tests set them directly; a Runtime reset brings back the defaults
// (1080 x 1920 pixels, portrait, 160 dots per inch). Main thread.
namespace Engine::UI {

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    // REQUIRES: width and height above zero (other values are ignored).
    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
};

}  // namespace Engine::UI
