/*
 * Puts software-drawn frames into an SDL window and carries clicks and touches back to the model.
 * Present and ScreenPointAt share Placement, so a press lands on the point the player sees as long
 * as SetFrameSize has been given the size of the frame on show. PumpEvents drains the queue
 * through Handle, which performs each press at once and hands back its result.
 */
#include "platform/render/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/engine/Application.h"

namespace Engine::Render {

// On a 1280 by 720 area a 1024 by 2048 frame is bound by its height: 0.9 * 720 / 2048 is about
// 0.316, which gives 324 by 648. The scale stops at 0.05, so a huge frame may still exceed the
// area.
void DesktopWindow::FitSize(int frameWidth, int frameHeight, int displayWidth, int displayHeight, int& width,
                            int& height) {
    frameWidth = std::max(1, frameWidth);
    frameHeight = std::max(1, frameHeight);
    double fit = std::min(0.9 * displayWidth / frameWidth, 0.9 * displayHeight / frameHeight);
    double scale = std::clamp(fit, 0.05, 1.0);
    width = std::max(1, static_cast<int>(frameWidth * scale));
    height = std::max(1, static_cast<int>(frameHeight * scale));
}

DesktopWindow::DesktopWindow(const std::string& title, int frameWidth, int frameHeight)
    : frameWidth_(std::max(1, frameWidth)), frameHeight_(std::max(1, frameHeight)) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        throw std::runtime_error(
            "no display to open a window on (DISPLAY is not set); run headless or with --screenshot");
    // Frames are drawn in software; the window shows them with a plain blit, no graphics driver needed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot open a window: no display (") + SDL_GetError() + ")");
    SDL_Rect usable{0, 0, 1280, 720};
    // The usable bounds leave out taskbars and the like; failing those the whole display is taken,
    // and failing both the 1280 by 720 set above.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    int w = 0, h = 0;
    FitSize(frameWidth_, frameHeight_, usable.w, usable.h, w, h);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window_) {
        // The message is copied before the quit, which may replace it, and the quit is done here
        // because a constructor that throws gets no destructor call.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("cannot open a window: " + why);
    }
}

DesktopWindow::~DesktopWindow() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t DesktopWindow::id() const {
    return SDL_GetWindowID(window_);
}

int DesktopWindow::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int DesktopWindow::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}

void DesktopWindow::SetFrameSize(int width, int height) {
    frameWidth_ = std::max(1, width);
    frameHeight_ = std::max(1, height);
}

// A 400 by 200 frame in an 800 by 600 window gets scale min(2, 3) = 2, so it fills 800 by 400 at x
// 0, y 100, with black bars above and below.
void DesktopWindow::Placement(float& x, float& y, float& w, float& h) const {
    const float ww = static_cast<float>(width()), wh = static_cast<float>(height());
    const float scale = std::min(ww / static_cast<float>(frameWidth_), wh / static_cast<float>(frameHeight_));
    w = static_cast<float>(frameWidth_) * scale;
    h = static_cast<float>(frameHeight_) * scale;
    x = (ww - w) / 2;
    y = (wh - h) / 2;
}

// With a 400 by 200 frame in an 800 by 600 window, pixel (200, 150) is frame pixel (100, 25) from
// the top and so screen point (100, 175). A point on a bar is not clamped: it comes out below 0 or
// beyond the frame's size.
UI::Vector2 DesktopWindow::ScreenPointAt(float windowX, float windowY) const {
    float x, y, w, h;
    Placement(x, y, w, h);
    const float fx = (windowX - x) / w * static_cast<float>(frameWidth_);
    const float fy = (windowY - y) / h * static_cast<float>(frameHeight_);
    return {fx, static_cast<float>(frameHeight_) - fy};
}

bool DesktopWindow::Handle(const SDL_Event& e, UI::PressResult& press) {
    switch (e.type) {
        case SDL_QUIT:
            Application::Quit();
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == id() && e.window.event == SDL_WINDOWEVENT_CLOSE) Application::Quit();
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches also arrive as mouse events; the touch itself is handled below.
            if (e.button.windowID != id() || e.button.button != SDL_BUTTON_LEFT ||
                e.button.which == SDL_TOUCH_MOUSEID)
                return false;
            // A click is a press and a release in the window; a release dragged in from outside is not.
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttonDown_ = true;
                return false;
            }
            if (!buttonDown_) return false;
            buttonDown_ = false;
            press = UI::PointerInput::Press(
                ScreenPointAt(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        }
        case SDL_FINGERUP:
            // A touch without a window id is accepted too. Finger coordinates are fractions of the
            // window, hence the product with its size.
            if (e.tfinger.windowID != 0 && e.tfinger.windowID != id()) return false;
            press = UI::PointerInput::Press(ScreenPointAt(e.tfinger.x * static_cast<float>(width()),
                                                          e.tfinger.y * static_cast<float>(height())));
            return true;
        default:
            return false;
    }
}

std::vector<UI::PressResult> DesktopWindow::PumpEvents() {
    std::vector<UI::PressResult> presses;
    SDL_Event e;
    // The event queue is shared by the process, so events of other windows are taken off it here
    // as well.
    while (SDL_PollEvent(&e)) {
        UI::PressResult press;
        if (Handle(e, press)) presses.push_back(press);
    }
    return presses;
}

void DesktopWindow::Present(SDL_Surface* frame) {
    // Fetched on each call because resizing the window makes the earlier surface invalid.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target || !frame) return;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    float x, y, w, h;
    Placement(x, y, w, h);
    SDL_Rect dst{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    // Plain copying, so the frame's alpha does not mix it with the black fill.
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(frame, nullptr, target, &dst);
    SDL_UpdateWindowSurface(window_);
}

}  // namespace Engine::Render
