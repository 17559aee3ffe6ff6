/*
 * Shows the drawn model in a window, saves one frame of it, or both. The host builds the view from
 * its options, then calls Frame, which takes in window events, has the renderer draw, presents the
 * result and writes the PNG once game time reaches the wanted second. The renderer exists just
 * when a window or a screenshot was asked for; without it Frame does nothing.
 */
#include "platform/render/DesktopView.h"

#include <SDL.h>

#include <charconv>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/render/PngFile.h"
#include "platform/ui/Screen.h"

namespace Engine::Render {

std::optional<Screenshot> Screenshot::Parse(const std::string& argument) {
    Screenshot s;
    auto at = argument.rfind('@');
    if (at == std::string::npos) {
        s.file = argument;
    } else {
        s.file = argument.substr(0, at);
        const std::string number = argument.substr(at + 1);
        const char* end = number.data() + number.size();
        auto [ptr, ec] = std::from_chars(number.data(), end, s.seconds);
        // from_chars stops at the first character it cannot use, so "2s" is caught by ptr != end;
        // it also accepts "inf" and "nan", which isfinite turns away.
        if (number.empty() || ec != std::errc() || ptr != end || !std::isfinite(s.seconds) || s.seconds < 0)
            return std::nullopt;
    }
    if (s.file.empty()) return std::nullopt;
    return s;
}

std::optional<UI::Vector2> DesktopView::ReferenceSize(const std::string& layoutPath) {
    auto j = Resources::LoadJson(layoutPath);
    if (!j || !j->is_object() || !j->contains("node")) return std::nullopt;
    const auto& node = (*j)["node"];
    if (!node.is_object() || !node.contains("components") || !node["components"].is_array())
        return std::nullopt;
    for (const auto& c : node["components"]) {
        if (!c.is_object() || c.value("kind", "") != "CanvasScaler") continue;
        auto it = c.find("referenceResolution");
        if (it == c.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
            !(*it)[1].is_number())
            return UI::Vector2{800, 600};  // the scaler's default
        float w = (*it)[0].get<float>(), h = (*it)[1].get<float>();
        if (!(w >= 1 && h >= 1)) return std::nullopt;
        return UI::Vector2{w, h};
    }
    return std::nullopt;
}

DesktopView::DesktopView(ViewOptions options) : options_(std::move(options)) {
    if (!options_.window && !options_.screenshot) return;
    fonts_ = std::make_unique<FontChain>();
    renderer_ = std::make_unique<FrameRenderer>(*fonts_);
    if (options_.window) {
        int w = UI::Screen::width(), h = UI::Screen::height();
        if (options_.windowFrame) {
            w = static_cast<int>(options_.windowFrame->x);
            h = static_cast<int>(options_.windowFrame->y);
        }
        window_ = std::make_unique<DesktopWindow>(options_.title, w, h);
    }
}

DesktopView::~DesktopView() {
    // The renderer refers to the font chain, so it must go before the fonts.
    window_.reset();
    renderer_.reset();
    fonts_.reset();
}

void DesktopView::Frame() {
    if (!renderer_) return;
    // Presses are mapped with the frame size last shown, and come before drawing so that this
    // frame can already show their effect.
    if (window_) window_->PumpEvents();
    const bool due = options_.screenshot && !screenshotTaken_ && Time::time() >= options_.screenshot->seconds;
    if (!window_ && !due) return;
    SDL_Surface* frame = renderer_->Draw();
    if (window_) {
        window_->SetFrameSize(frame->w, frame->h);
        window_->Present(frame);
    }
    if (due) {
        // Set before the write, so a failed write is logged once and not tried again on each later
        // frame.
        screenshotTaken_ = true;
        try {
            PngFile::Write(frame, options_.screenshot->file);
            Log::Info("screenshot written to " + options_.screenshot->file);
        } catch (const std::exception& e) {
            Log::Error(std::string("screenshot: ") + e.what());
        }
    }
}

}  // namespace Engine::Render
