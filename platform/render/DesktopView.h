#pragma once
// What the desktop host calls to show the user-interface model: a window that follows the frames
// (presses and quit from the player, see DesktopWindow) and/or a screenshot of one frame written as
// a PNG at a given game time, after which the run goes on. Without either, nothing is drawn. The
// view reads the model and never changes it: presses go through PointerInput as any press does.
// Owns its fonts, renderer and window. Main thread: call Frame() once per frame, after the engine's
// step (for example from the frame loop's stop check).
#include <memory>
#include <optional>
#include <string>

#include "platform/render/DesktopWindow.h"
#include "platform/render/FontChain.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/IHostView.h"
#include "platform/ui/Vector2.h"

namespace Engine::Render {

struct Screenshot {
    std::string file;
    double seconds = 0;  // game time (Engine::Time::time()) at which the frame is taken

    // "FILE" or "FILE@SECONDS" (a number of seconds, 0 or more, after the last '@'); nullopt when the
    // file is empty or the seconds are not such a number.
    static std::optional<Screenshot> Parse(const std::string& argument);
};

struct ViewOptions {
    bool window = false;
    std::optional<Screenshot> screenshot;
    std::string title = "launcher";
    // The window's frame size when the screen's is not wanted: the layout's reference size, which
    // the host usually also makes the screen's (see ReferenceSize).
    std::optional<UI::Vector2> windowFrame;
};

class DesktopView : public IHostView {
  public:
    // The referenceResolution of the CanvasScaler on the top node of a layout resource, or nullopt.
    static std::optional<UI::Vector2> ReferenceSize(const std::string& layoutPath);

    // Opens the fonts and, with options.window, the window. Throws std::runtime_error with a clear
    // message when there is no display for a window or no fonts.
    explicit DesktopView(ViewOptions options);
    ~DesktopView() override;

    // Pumps the window's events (presses, quit), draws the frame when a window shows it or the
    // screenshot is due, and writes the screenshot once its time has come. A screenshot that cannot
    // be written is logged as an error, and the run goes on.
    void Frame() override;
    bool screenshotTaken() const { return screenshotTaken_; }
    // A screenshot was asked for and its time has not come yet.
    bool screenshotPending() const override { return options_.screenshot && !screenshotTaken_; }
    DesktopWindow* window() const { return window_.get(); }
    FrameRenderer& renderer() { return *renderer_; }

  private:
    ViewOptions options_;
    std::unique_ptr<FontChain> fonts_;
    std::unique_ptr<FrameRenderer> renderer_;
    std::unique_ptr<DesktopWindow> window_;
    bool screenshotTaken_ = false;
};

}  // namespace Engine::Render
