// The window under a virtual X server (Xvfb, started here on a display it picks itself; skipped when
// Xvfb is not installed): a click on the confirm button of a box, given through SDL's input queue,
// presses the same node with the same effect as a press by path; a touch does the same; closing the
// window quits as the platform's quit does. Without a display the window refuses to open, saying why.
#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/render/DesktopView.h"
#include "platform/ui/NodePath.h"
#include "tests/platform/render/LoadingPageFixture.h"

using namespace Engine;
using namespace Engine::UI;
using Engine::Render::DesktopView;
using Engine::Render::DesktopWindow;
using Engine::Render::ViewOptions;

// The desktop libraries SDL's video system loads keep a little memory for the process's life (the X
// client library's caches, the message bus connection). They stay loaded here, so the leak checker of
// the sanitizer build can tell them by name, and their allocations are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXext.so\nleak:libXcursor.so\nleak:libXi.so\nleak:libXrandr.so\n"
           "leak:libXfixes.so\nleak:libXss.so\nleak:libxkbcommon.so\nleak:libdbus-1.so\nleak:libXrender.so\n"
           "leak:libxcb.so\n";
}

namespace {

void KeepVideoLibrariesLoaded() {
    for (const char* lib :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXfixes.so.3",
          "libXss.so.1", "libxkbcommon.so.0", "libXrender.so.1", "libxcb.so.1"})
        ::dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

const char* const kOk = "root/MessageBoxPanel/root/btn_root/btn_ok";
const char* const kCancel = "root/MessageBoxPanel/root/btn_root/btn_ignore";

// An X server of our own for the test's lifetime; DISPLAY points at it meanwhile.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (::access(xvfb, X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the display number it took once it accepts clients.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        const char* old = std::getenv("DISPLAY");
        if (old) saved_ = old;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ready_ = true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (saved_)
            ::setenv("DISPLAY", saved_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::optional<std::string> saved_;
};

class WindowTest : public LoadingPageTest {
  protected:
    void SetUp() override {
        LoadingPageTest::SetUp();
        if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        KeepVideoLibrariesLoaded();
        display = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(display->ready()) << "Xvfb did not start";
    }
    void TearDown() override {
        view.reset();
        display.reset();
        LoadingPageTest::TearDown();
    }
    // The window pixel over a screen point (the inverse of DesktopWindow::ScreenPointAt).
    static SDL_Point WindowPixelOf(const DesktopWindow& w, Vector2 p) {
        const float sx = static_cast<float>(w.width()) / static_cast<float>(Screen::width());
        const float sy = static_cast<float>(w.height()) / static_cast<float>(Screen::height());
        const float scale = std::min(sx, sy);
        const float ox = (static_cast<float>(w.width()) - static_cast<float>(Screen::width()) * scale) / 2;
        const float oy = (static_cast<float>(w.height()) - static_cast<float>(Screen::height()) * scale) / 2;
        return {static_cast<int>(std::lround(ox + p.x * scale)),
                static_cast<int>(std::lround(oy + (static_cast<float>(Screen::height()) - p.y) * scale))};
    }
    void Click(const DesktopWindow& w, SDL_Point at) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = w.id();
            e.button.which = 0;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = at.x;
            e.button.y = at.y;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
    }
    int Opened(const std::string& url) const {
        int n = 0;
        for (const auto& u : Application::openedURLs()) n += u == url;
        return n;
    }

    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<DesktopView> view;
};

TEST_F(WindowTest, AClickOnTheConfirmButtonPressesWhatAPressByPathPresses) {
    auto* page = Open();
    int confirmed = 0;
    page->SetBtnOkAction([&] { ++confirmed; });
    page->SetRecommendUpdatePanel();
    Advance(0.5);

    ViewOptions options;
    options.window = true;
    options.windowFrame = DesktopView::ReferenceSize("UI/UI_LoadingAsset1");
    ASSERT_TRUE(options.windowFrame);
    EXPECT_EQ(options.windowFrame->x, 1080);
    EXPECT_EQ(options.windowFrame->y, 1920);
    view = std::make_unique<DesktopView>(options);
    DesktopWindow& window = *view->window();
    EXPECT_EQ(window.width(), 518) << "1080x1920 in nine tenths of a 1280x1024 display";
    EXPECT_EQ(window.height(), 921);
    view->Frame();

    // By path first, as a script's press does.
    PressResult byPath = PointerInput::PressPath(page->sceneObject(), kOk);
    ASSERT_TRUE(byPath.pressed) << byPath.reason;
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(Opened(UILoadingAsset::EVALUATE()), 1);

    // Then a player's click on the same button in the window.
    Click(window,
          WindowPixelOf(window, RectTransform::Of(NodePath::Find(page->sceneObject(), kOk))->ScreenCenter()));
    auto presses = window.PumpEvents();
    ASSERT_EQ(presses.size(), 1u) << "a press on release, none on the button going down";
    EXPECT_TRUE(presses[0].pressed) << presses[0].reason;
    EXPECT_EQ(presses[0].control, byPath.control);
    EXPECT_EQ(NodePath::Of(presses[0].hit), NodePath::Of(byPath.hit));
    EXPECT_EQ(NodePath::Of(presses[0].hit), "UI_LoadingAsset1/" + std::string(kOk));
    EXPECT_EQ(confirmed, 2);
    EXPECT_EQ(Opened(UILoadingAsset::EVALUATE()), 2);

    // In a window of another shape the frame is letterboxed, and a click still finds the button.
    SDL_SetWindowSize(window.handle(), 800, 600);
    view->Frame();
    ASSERT_EQ(window.width(), 800);
    ASSERT_EQ(window.height(), 600);
    Click(window,
          WindowPixelOf(window, RectTransform::Of(NodePath::Find(page->sceneObject(), kOk))->ScreenCenter()));
    presses = window.PumpEvents();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].control, byPath.control) << presses[0].reason;
    EXPECT_EQ(confirmed, 3);
    Click(window, {100, 300});  // left of the frame, on the letterbox's bar
    presses = window.PumpEvents();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_FALSE(presses[0].pressed);
    EXPECT_EQ(confirmed, 3);

    // A release without a press in the window (a drag from outside) is no click.
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.windowID = window.id();
    up.button.button = SDL_BUTTON_LEFT;
    up.button.x = 100;
    up.button.y = 100;
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    EXPECT_TRUE(window.PumpEvents().empty());

    // A click beside the box lands on the mask, which swallows it.
    Click(window, WindowPixelOf(window, {540, 1650}));
    presses = window.PumpEvents();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_FALSE(presses[0].pressed);
    EXPECT_THAT(presses[0].reason, ::testing::HasSubstr("blocked by UI_LoadingAsset1/root/mask"));
    EXPECT_EQ(confirmed, 3);
}

TEST_F(WindowTest, ATouchPressesTooAndClosingTheWindowQuits) {
    auto* page = Open();
    int cancelled = 0;
    page->SetBtnCancelAction([&] { ++cancelled; });
    page->SetRecommendUpdatePanel();
    Advance(0.5);
    ViewOptions options;
    options.window = true;
    view = std::make_unique<DesktopView>(options);
    DesktopWindow& window = *view->window();
    view->Frame();

    SDL_Point at = WindowPixelOf(
        window, RectTransform::Of(NodePath::Find(page->sceneObject(), kCancel))->ScreenCenter());
    SDL_Event e{};
    e.type = SDL_FINGERUP;
    e.tfinger.windowID = window.id();
    e.tfinger.x = static_cast<float>(at.x) / static_cast<float>(window.width());
    e.tfinger.y = static_cast<float>(at.y) / static_cast<float>(window.height());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    view->Frame();
    EXPECT_EQ(cancelled, 1);
    Advance(0.5);
    EXPECT_FALSE(page->mObjMessageBox->activeInHierarchy()) << "the box closed";

    EXPECT_FALSE(Application::isQuitRequested());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = window.id();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    view->Frame();
    EXPECT_TRUE(Application::isQuitRequested());
}

TEST(WindowWithoutDisplay, RefusesToOpenSayingSo) {
    const char* old = std::getenv("DISPLAY");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    const char* oldWayland = std::getenv("WAYLAND_DISPLAY");
    std::optional<std::string> savedWayland =
        oldWayland ? std::optional<std::string>(oldWayland) : std::nullopt;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ViewOptions options;
    options.window = true;
    try {
        DesktopView view(options);
        ADD_FAILURE() << "a window opened without a display";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("no display"));
    }
    // Offscreen needs no display.
    ViewOptions offscreen;
    offscreen.screenshot = Engine::Render::Screenshot{"unused.png", 1e9};
    EXPECT_NO_THROW(DesktopView{offscreen});
    if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
    if (savedWayland) ::setenv("WAYLAND_DISPLAY", savedWayland->c_str(), 1);
}

}  // namespace
