// Desktop renderer: one frame of the demo's loading page with its message box open (1080x1920, every
// label of the box and the page), drawn with the text cache warm (what a window does each frame)
// against a renderer made anew for each frame (every run of text rasterised again), and the PNG of a
// frame written. Prints "name: value" lines.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Launch/PromptInfoConfig.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/ResourcePath.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/render/FontChain.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/PngFile.h"
#include "platform/ui/Screen.h"

using Clock = std::chrono::steady_clock;

namespace {
double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / "render-bench";
    fs::create_directories(data);
    Engine::Runtime::Get().Reset();
    Engine::Log::setEcho(false);
    Engine::Application::setPersistentDataFolder(data.string());
    Engine::Resources::SetRoot(LAUNCHER_DEMO_RESOURCES);
    Qor::LocalData::ResourcePath::Refresh();
    Engine::UI::Screen::SetSize(1080, 1920);
    PromptInfoConfig::Init();
    auto* page = UILoadingAsset::OpenPage("UI/UI_LoadingAsset1");
    page->SetProgress(0.42f);
    page->SetRecommendUpdatePanel();
    for (int i = 0; i < 60; ++i) Engine::Runtime::Get().Step(1.0 / 60);

    Engine::Render::FontChain fonts;
    constexpr int kFrames = 100;
    Engine::Render::FrameRenderer warm(fonts);
    warm.Draw();
    auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) warm.Draw();
    const double warmMs = MsSince(t0) / kFrames;

    t0 = Clock::now();
    for (int i = 0; i < kFrames / 4; ++i) {
        Engine::Render::FrameRenderer cold(fonts);
        cold.Draw();
    }
    const double coldMs = MsSince(t0) / (kFrames / 4);

    SDL_Surface* frame = warm.Draw();
    t0 = Clock::now();
    for (int i = 0; i < 5; ++i) Engine::Render::PngFile::Write(frame, (data / "frame.png").string());
    const double pngMs = MsSince(t0) / 5;

    std::printf("frame_ms_warm_text: %.2f\n", warmMs);
    std::printf("frame_ms_cold_text: %.2f\n", coldMs);
    std::printf("ratio_warm_to_cold: %.2f\n", warmMs / coldMs);
    std::printf("frames_per_second_warm: %.0f\n", 1000.0 / warmMs);
    std::printf("png_write_ms_1080x1920: %.1f\n", pngMs);
    Engine::Runtime::Get().Reset();
    fs::remove_all(data);
    return 0;
}
