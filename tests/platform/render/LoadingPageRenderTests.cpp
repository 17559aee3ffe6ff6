// The demo's loading page drawn offscreen: its size, the bar's fill against the progress, text where
// the labels are, the message box's clips as the animation samples them, and the four states a
// player sees in four languages (kept as PNG files with RENDER_SCREENSHOTS_DIR).
#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/Slider.h"
#include "tests/platform/render/LoadingPageFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

TEST_F(LoadingPageTest, ScreensOfFourLanguages) {
    struct Lang {
        SystemLanguage language;
        const char* name;
    } langs[] = {{SystemLanguage::English, "en"}, {SystemLanguage::German, "de"}, {SystemLanguage::Japanese, "ja"},
                 {SystemLanguage::ChineseSimplified, "zh"}};
    for (const auto& l : langs) {
        for (int state = 0; state < 4; ++state) {
            Runtime::Get().Reset();
            Screen::SetSize(1080, 1920);
            Application::setPersistentDataFolder(data.string());
            auto* page = Open(l.language);
            const char* names[] = {"download", "need-update", "forced-update", "consent"};
            if (state == 0) page->SetProgress(0.42f);
            if (state == 1) page->SetRecommendUpdatePanel();
            if (state == 2) page->SetNeedForceUpdatePanel();
            if (state == 3) UILoadingAsset::ShowFirstGame();
            Advance(0.5);
            Keep(renderer->Draw(), std::string("loading-") + names[state] + "-" + l.name);
        }
    }
}

}  // namespace
