/*
 * Gives each test its screen, data folder and prompt rows before any page exists, then moves time
 * only when told to. Open sets the language, opens the page and already runs a few frames. From
 * there a test changes the page, calls Advance, draws, and hands the surface to InkOf, which finds
 * a label's ink by colour inside its rectangle.
 */
#pragma once
// The demo's loading page on a portrait phone screen (1080 by 1920), with the launcher's prompt
// table, an empty persistent data folder and frames on the manual clock; helpers that read what a
// label drew from a frame.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Launch/PromptInfoConfig.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/ResourcePath.h"
#include "platform/engine/Application.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Color.h"
#include "platform/render/LabelText.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"
#include "tests/platform/render/RenderFixture.h"

inline void EnsurePromptTable() {
    // The static runs Init once per process, however many tests call this; the comma discards its
    // result and yields true.
    static const bool ready = (PromptInfoConfig::Init(), true);
    (void)ready;
}

class LoadingPageTest : public RenderTest {
  protected:
    void SetUp() override {
        // The base resets the runtime and Application, so the settings below have to follow it.
        RenderTest::SetUp();
        Engine::UI::Screen::SetSize(1080, 1920);
        std::string tmpl = (std::filesystem::temp_directory_path() / "render-page-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so data is taken from tmpl only afterwards.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        data = tmpl;
        Engine::Application::setPersistentDataFolder(data.string());
        Qor::LocalData::ResourcePath::Refresh();
        EnsurePromptTable();
    }
    void TearDown() override {
        RenderTest::TearDown();
        std::filesystem::remove_all(data);
    }
    std::string resourcesRoot() const override { return DEMO_RESOURCES; }

    UILoadingAsset* Open(Engine::SystemLanguage language = Engine::SystemLanguage::English) {
        Engine::Application::setSystemLanguage(language);
        auto* page = UILoadingAsset::OpenPage("UI/UI_LoadingAsset1");
        Advance(0.05);
        return page;
    }
    void Advance(double seconds, double dt = 1.0 / 60) {
        const double end = clock.Now() + seconds;
        // The slack keeps rounding from adding a frame. A part step counts whole: 0.05 s runs 3
        // frames at 1/60, and so does 0.04 s.
        while (clock.Now() + 1e-9 < end) {
            clock.Advance(dt);
            Engine::Runtime::Get().Step(dt);
        }
    }

    struct Ink {
        int pixels = 0;
        // The bounds start inside out, so the first pixel sets both ends; with no pixels they mean
        // nothing.
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // bounds, screen points
    };
    // The pixels of the label's colour inside its screen rectangle (grown by `margin` pixels).
    static Ink InkOf(SDL_Surface* s, const Engine::UI::TextLabel& label, int margin = 0, int tolerance = 24) {
        auto c = Engine::UI::RectTransform::Of(label.sceneObject())->GetScreenCorners();
        const Engine::Color k = label.color;
        const int R = static_cast<int>(k.r * 255 + 0.5f), G = static_cast<int>(k.g * 255 + 0.5f),
                  B = static_cast<int>(k.b * 255 + 0.5f);
        Ink ink;
        for (int y = static_cast<int>(c[0].y) - margin; y < static_cast<int>(c[1].y) + margin; ++y)
            for (int x = static_cast<int>(c[0].x) - margin; x < static_cast<int>(c[3].x) + margin; ++x)
                if (PixelAt(s, x, y).Near(R, G, B, tolerance)) {
                    ++ink.pixels;
                    ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                    ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
                }
        return ink;
    }

    Engine::ManualClock clock;
    std::filesystem::path data;
};
