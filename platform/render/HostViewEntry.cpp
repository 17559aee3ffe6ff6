// The renderer library's entry for the desktop host (IHostView.h): what the host did itself when it
// linked the renderer, now on this side of the run-time load.
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/WriteProbe.h"
#include "platform/render/DesktopView.h"
#include "platform/render/IHostView.h"
#include "platform/ui/Screen.h"

using Engine::Render::DesktopView;
using Engine::Render::HostViewRequest;
using Engine::Render::IHostView;
using Engine::Render::OpenHostViewFn;

extern "C" __attribute__((visibility("default"))) IHostView* LauncherOpenHostView(
    const HostViewRequest& request, std::string& error) {
    Engine::Render::ViewOptions v;
    v.window = request.window;
    if (!request.screenshot.empty()) {
        v.screenshot = Engine::Render::Screenshot::Parse(request.screenshot);
        if (!v.screenshot) {
            error = "--screenshot takes FILE or FILE@SECONDS, not '" + request.screenshot + "'";
            return nullptr;
        }
        // As with --trace: a screenshot that cannot be written is known before the run, not after it.
        std::filesystem::path folder = std::filesystem::absolute(v.screenshot->file).parent_path();
        try {
            if (!std::filesystem::is_directory(folder))
                throw std::runtime_error("no folder " + folder.string());
            Engine::WriteProbe::Check(folder);
        } catch (const std::exception& e) {
            error = "cannot write the screenshot " + v.screenshot->file + ": " + e.what();
            return nullptr;
        }
    }
    // Frames show the loading page in its own shape: a phone screen of the layout's reference size.
    if (auto size = DesktopView::ReferenceSize("UI/UI_LoadingAsset1"))
        Engine::UI::Screen::SetSize(static_cast<int>(size->x), static_cast<int>(size->y));
    v.windowFrame = Engine::UI::Vector2{static_cast<float>(Engine::UI::Screen::width()),
                                        static_cast<float>(Engine::UI::Screen::height())};
    try {
        return new DesktopView(std::move(v));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

// The exported function keeps the type the host calls it through.
static_assert(std::is_same_v<decltype(LauncherOpenHostView), OpenHostViewFn>);
