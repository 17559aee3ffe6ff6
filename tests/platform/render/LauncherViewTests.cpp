// The launcher's --screenshot and --window: a PNG of the loading page at a game time from a real run
// (offscreen, no display), a malformed time and a window without a display refused at start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render/PngFile.h"
#include "tests/platform/render/RenderFixture.h"

namespace fs = std::filesystem;

namespace {

struct LaunchResult {
    int status = -1;
    std::string output;
};

class LauncherView : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "render-launcher-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        fs::create_directories(dir / "builtin");  // an empty built-in package folder
        launcher = fs::path(LAUNCHER_BIN);
        if (!fs::exists(launcher)) GTEST_SKIP() << "no launcher executable at " << launcher;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the launcher on the demo's resources with a fresh data folder; env is put before it.
    LaunchResult Launch(const std::string& args, const std::string& env = "") {
        const std::string cmd =
            env + " '" + launcher.string() + "' --fast --resources '" DEMO_RESOURCES "' --builtin '" +
            (dir / "builtin").string() + "' --data '" + (dir / "data").string() + "' " + args + " 2>&1";
        LaunchResult r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return r;
        std::array<char, 4096> buf;
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
        int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }

    fs::path dir, launcher;
};

TEST_F(LauncherView, AScreenshotOfTheLoadingPageAtAGameTimeNeedsNoDisplay) {
    const auto shot = dir / "page.png";
    // --verbose: the log line that tells the screenshot's file.
    LaunchResult r = Launch("--verbose --until seconds:1 --screenshot '" + shot.string() + "@0.5'",
                            "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_THAT(r.output, ::testing::HasSubstr("screenshot written to " + shot.string()));
    ASSERT_TRUE(fs::exists(shot)) << r.output;
    SDL_Surface* s = Engine::Render::PngFile::Read(shot.string());
    EXPECT_EQ(s->w, 1080);
    EXPECT_EQ(s->h, 1920);
    // Without a resource server the hot-update failure box is up by then: its body over the mask,
    // which darkens the page's awning.
    EXPECT_TRUE(PixelAt(s, 540, 1160).Near(0xFF, 0xF8, 0xEA, 4)) << PixelAt(s, 540, 1160);
    EXPECT_TRUE(PixelAt(s, 540, 1900).Near(0x50, 0x1C, 0x18, 4)) << PixelAt(s, 540, 1900);
    SDL_FreeSurface(s);
}

TEST_F(LauncherView, BadArgumentsAndAMissingDisplayAreStartUpErrors) {
    LaunchResult bad = Launch("--until seconds:1 --screenshot 'x.png@soon'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.output,
                ::testing::HasSubstr("--screenshot takes FILE or FILE@SECONDS, not 'x.png@soon'"));

    LaunchResult window = Launch("--until seconds:1 --window", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(window.status, 1);
    EXPECT_THAT(window.output, ::testing::HasSubstr("no display"));

    LaunchResult both = Launch("--until seconds:1 --window --headless");
    EXPECT_EQ(both.status, 1);
}

}  // namespace
