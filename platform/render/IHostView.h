#pragma once
// The renderer as the desktop host sees it when it loads the renderer's library at run time
// (Engine::SharedLibrary): the view the host asked for on its command line, behind an interface
// without SDL, so that a host that shows nothing never maps the renderer or SDL2. The library exports
// one function (kOpenHostViewSymbol, of type OpenHostViewFn) that makes the view; the host owns what
// it returns and destroys it before the process ends. Main thread.
#include <string>

namespace Engine::Render {

// What the host's options ask for: a window, and/or a screenshot "FILE" or "FILE@SECONDS".
struct HostViewRequest {
    bool window = false;
    std::string screenshot;  // empty: none
};

class IHostView {
  public:
    virtual ~IHostView() = default;
    // Once per frame, after the engine's step (DesktopView::Frame).
    virtual void Frame() = 0;
    // A screenshot was asked for and its time has not come yet.
    virtual bool screenshotPending() const = 0;
};

// Makes the view for `request`: the screen takes the loading page's reference size, and the view
// opens its fonts and window. Returns null with `error` set (a line for the user) when it cannot.
using OpenHostViewFn = IHostView*(const HostViewRequest& request, std::string& error);
inline constexpr const char* kOpenHostViewSymbol = "LauncherOpenHostView";

}  // namespace Engine::Render
