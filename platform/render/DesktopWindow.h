#pragma once
// A window on the desktop that shows frames of the model's screen, scaled to fit (keeping their
// shape), and turns the player's input into the model's: a mouse click (left button pressed and released in
// the window) or a touch (on lift) becomes UI::PointerInput::Press at the matching screen point, and closing
// the window asks the application to quit (Application::Quit), as the platform's own quit does. Owns its SDL
// window; the SDL video system stays up while a window exists. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/PointerInput.h"
#include "platform/ui/Vector2.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace Engine::Render {

class DesktopWindow {
  public:
    // The window size for a frame of frameWidth by frameHeight pixels on a display area of the given
    // size: the frame scaled down (never up) to fit nine tenths of it, keeping its shape.
    static void FitSize(int frameWidth, int frameHeight, int displayWidth, int displayHeight, int& width,
                        int& height);

    // Opens the window for frames of that size. Throws std::runtime_error with a message that says so
    // when there is no display (no DISPLAY or WAYLAND_DISPLAY, or the video system cannot start).
    DesktopWindow(const std::string& title, int frameWidth, int frameHeight);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Handles every queued event and returns the presses made, in order.
    std::vector<UI::PressResult> PumpEvents();
    // Handles one event (what PumpEvents does for each); returns whether it was a press.
    bool Handle(const SDL_Event& event, UI::PressResult& press);
    // Shows a frame (of any size: it is scaled to the window).
    void Present(SDL_Surface* frame);

    // The screen point (frame pixels, origin at the bottom-left) under a window pixel (origin at the
    // top-left), for a frame of the current frame size.
    UI::Vector2 ScreenPointAt(float windowX, float windowY) const;
    std::uint32_t id() const;
    SDL_Window* handle() const { return window_; }
    void SetFrameSize(int width, int height);
    int width() const;
    int height() const;

  private:
    // Where the frame lies in the window (letterboxed).
    void Placement(float& x, float& y, float& w, float& h) const;

    SDL_Window* window_ = nullptr;
    int frameWidth_ = 0, frameHeight_ = 0;
    bool buttonDown_ = false;
};

}  // namespace Engine::Render
