// The --press script against the demo's loading page: what it presses, and what it writes to the
// trace while a press is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "Launch/UILoadingAsset.h"
#include "PressScript.h"
#include "UiFixture.h"
#include "platform/engine/Trace.h"

namespace {

const char* kPrivacy = "root/LoadingPanel/firstGame/btnPrivacy";
const char* kIgnore = "root/MessageBoxPanel/root/btn_root/btn_ignore";

class PressScriptTest : public LaunchUiTest {
  protected:
    // The script's presses and the trace's press lines over `seconds` of frames.
    std::vector<nlohmann::json> Run(PressScript& script, double seconds) {
        const auto path = data / "trace.jsonl";
        EXPECT_TRUE(Engine::Trace::Open(path.string()));
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            Advance(1.0 / 60);
            script.Step();
        }
        Engine::Trace::Close();
        std::vector<nlohmann::json> presses;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (auto j = nlohmann::json::parse(line); j["kind"] == "press") presses.push_back(j);
        return presses;
    }
    static LauncherOptions::Press At(const char* path, int times = 1) {
        LauncherOptions::Press p;
        p.path = path;
        p.times = times;
        return p;
    }
};

TEST_F(PressScriptTest, APressBlockedUnderAMaskIsTracedOnceAndGoesThroughWhenTheMaskGoes) {
    auto* page = UILoadingAsset::OpenPage("UI/UI_LoadingAsset1");
    UILoadingAsset::ShowFirstGame();
    page->SetRecommendUpdatePanel();  // its mask covers the consent panel
    PressScript script({At(kPrivacy)});
    auto blocked = Run(script, 2.0);
    ASSERT_EQ(blocked.size(), 1u) << "120 frames of the same refusal";
    EXPECT_EQ(blocked[0]["pressed"], false);
    EXPECT_NE(blocked[0].value("reason", "").find("mask"), std::string::npos) << blocked[0].dump();
    EXPECT_TRUE(script.pending());

    PressScript ignore({At(kIgnore)});
    ignore.Step();
    auto after = Run(script, 1.0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["pressed"], true) << after[0].dump();
    EXPECT_FALSE(script.pending());
}

}  // namespace
