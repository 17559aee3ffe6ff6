// A screenshot at a game time: the view writes the PNG of the first frame at or after that time, once,
// offscreen, and the run goes on; a file that cannot be written is logged and the run goes on too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/Time.h"
#include "platform/render/DesktopView.h"
#include "platform/ui/NodePath.h"
#include "tests/platform/render/LoadingPageFixture.h"

using namespace Engine;
using namespace Engine::UI;
using Engine::Render::DesktopView;
using Engine::Render::PngFile;
using Engine::Render::Screenshot;
using Engine::Render::ViewOptions;

namespace {

using ScreenshotTest = LoadingPageTest;

// Drives a DesktopView on the manual clock of the loading page fixture and looks at the PNG it
// leaves. Each step advances the clock, then steps the runtime, then calls Frame, and the view
// itself decides in Frame whether the shot is due. The first test notes the time and slider value
// of the frame that took the shot, then compares the picture with them; the second gives a path
// that cannot be written and collects the error log.
TEST_F(ScreenshotTest, TheFrameAtTheGameTimeIsWrittenOnceAndTheRunGoesOn) {
    auto* page = Open();
    ViewOptions options;
    const auto file = data / "shot.png";
    options.screenshot = Screenshot::Parse(file.string() + "@0.3");
    ASSERT_TRUE(options.screenshot);
    DesktopView view(options);
    page->SetProgress(1.0f);  // the bar slides over 0.3 s from now

    // If no shot is taken both stay at -1, which no valid time or slider value can equal.
    double takenAt = -1;
    float valueThen = -1;
    for (int frame = 0; frame < 60; ++frame) {
        clock.Advance(1.0 / 60);
        Runtime::Get().Step(1.0 / 60);
        // Read before Frame, so only the frame that turns the flag from false to true records its
        // time and value.
        const bool before = view.screenshotTaken();
        view.Frame();
        if (!before && view.screenshotTaken()) takenAt = Time::time(), valueThen = page->mSlider->value();
        // Frame 5 is the sixth step, so the loop has added 6/60 = 0.1 s by then.
        if (frame == 5) {
            EXPECT_FALSE(std::filesystem::exists(file)) << "not before its time";
        }
    }
    ASSERT_TRUE(view.screenshotTaken());
    EXPECT_GE(takenAt, 0.3);
    // The shot may be late by less than one step of 1/60 s; the 1e-9 absorbs rounding in the
    // summed steps.
    EXPECT_LT(takenAt, 0.3 + 1.0 / 60 + 1e-9);
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto written = std::filesystem::last_write_time(file);

    SDL_Surface* shot = PngFile::Read(file.string());
    ASSERT_EQ(shot->w, 1080);
    ASSERT_EQ(shot->h, 1920);
    auto area = RectTransform::Of(
                    NodePath::Find(page->sceneObject(), "root/LoadingPanel/LoadingSlider/Slider/Fill Area"))
                    ->GetScreenCorners();
    int filled = 0;
    for (int x = 0; x < shot->w; ++x)
        filled += PixelAt(shot, x, static_cast<int>((area[0].y + area[1].y) / 2)).Near(242, 169, 59, 6);
    // The coloured pixels in the row must match the fill area's width times the recorded value: an
    // area 800 wide at 0.5 would need 400, give or take 1.5.
    EXPECT_NEAR(filled, (area[3].x - area[0].x) * valueThen, 1.5) << "the bar as it was then";
    SDL_FreeSurface(shot);
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "written once";
}

TEST_F(ScreenshotTest, AFileThatCannotBeWrittenIsLoggedAndTheRunGoesOn) {
    Open();
    std::vector<std::string> errors;
    // The listener holds a reference to the local vector, so it has to be removed before the test
    // returns.
    Log::messageReceived().Add([&](const std::string& m, const std::string&, LogType t) {
        if (t == LogType::Error) errors.push_back(m);
    });
    ViewOptions options;
    // The time 0 makes the shot due on the very first frame.
    options.screenshot = Screenshot{(data / "no-such-folder" / "shot.png").string(), 0};
    DesktopView view(options);
    EXPECT_NO_THROW(view.Frame());
    // The flag also turns true after a failed write, so it means the attempt was made, not that a
    // file exists.
    EXPECT_TRUE(view.screenshotTaken());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("no-such-folder/shot.png"));
    Log::messageReceived().Clear();
}

}  // namespace
