// launcher: the desktop host. Sets the engine up from its options, puts the boot component on the
// first scene, runs the frame loop (60 frames a second on the wall clock, or frame by frame on the
// manual clock with --fast) until the game quits or a stop condition holds, and tells by its exit
// status how it ended: 0 the game's entry point ran, 3 held by a forced update, 4 waiting in a
// patch failure box, 5 stopped by --until seconds:N before the entry point, 6 the application asked
// to be restarted, 7 waiting in the recommended-update box, 1 a start-up error.
#include <unistd.h>

#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <memory>

#include "Console.h"
#include "Launch/Boot.h"
#include "Launch/HotFixHandler.h"
#include "Launch/LaunchScene.h"
#include "Launch/Patch/FsmPatchFailed.h"
#include "Launch/Patch/FsmPatchForceUpdate.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "LauncherOptions.h"
#include "PressScript.h"
#include "StatusLine.h"
#include "libbase/SettingAsset.h"
#include "libbase/SettingReader.h"
#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Clock.h"
#include "platform/engine/CurlLibrary.h"
#include "platform/engine/Log.h"
#include "platform/engine/RecordFile.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/SharedLibrary.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"
#include "platform/engine/WriteProbe.h"
#include "platform/java/JavaVm.h"
#include "platform/render/IHostView.h"

namespace fs = std::filesystem;

namespace {

enum ExitStatus {
    kGameStarted = 0,
    kStartupError = 1,
    kForcedUpdate = 3,
    kFailureBox = 4,
    kTimeUp = 5,
    kRestartRequested = 6,
    kRecommendedUpdate = 7
};

Engine::AppPlatform PlatformOf(const std::string& name) {
    if (name == "android") return Engine::AppPlatform::Android;
    if (name == "ios") return Engine::AppPlatform::IOS;
    if (name == "webgl") return Engine::AppPlatform::WebPlayer;
    return Engine::AppPlatform::Desktop;
}

// Language codes as a device reports them; anything else is a language outside the prompt table.
Engine::SystemLanguage LanguageOf(const std::string& code) {
    using L = Engine::SystemLanguage;
    static const std::map<std::string, L> codes = {
        {"en", L::English},
        {"fr", L::French},
        {"de", L::German},
        {"es", L::Spanish},
        {"pt", L::Portuguese},
        {"it", L::Italian},
        {"ja", L::Japanese},
        {"ko", L::Korean},
        {"zh", L::Chinese},
        {"zh-Hans", L::ChineseSimplified},
        {"zh-Hant", L::ChineseTraditional},
        {"ru", L::Russian},
        {"nl", L::Dutch},
        {"pl", L::Polish},
        {"tr", L::Turkish},
        {"sv", L::Swedish},
        {"th", L::Thai},
        {"vi", L::Vietnamese},
        {"id", L::Indonesian},
        {"ar", L::Arabic},
        {"hi", L::Hindi},
    };
    auto it = codes.find(code);
    return it != codes.end() ? it->second : L::Unknown;
}

// The patch state running now, when it is a T.
template <class T>
T* RunningState() {
    auto* patch = PatchManager::Instance();
    if (!patch || !patch->Machine) return nullptr;
    return dynamic_cast<T*>(patch->Machine->RunState().get());
}

// The loading page shows its message box.
bool BoxShown() {
    auto* page = Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>();
    return page && page->mObjMessageBox && page->mObjMessageBox->activeInHierarchy();
}

bool StartupError(const std::string& text) {
    std::cerr << "launcher: " << text << "\n";
    return false;
}

// The file the user named is this run's settings: one that is not a settings record ends the run
// here, rather than the run going on with the resources' own record as if nothing was named.
bool CheckSettingsFile(const std::string& file) {
    try {
        Qor::SettingAsset record;
        Engine::FromJson(Engine::Json::parse(Engine::AtomicFile::Read(file)), record);
    } catch (const std::exception& e) {
        return StartupError("the launch settings file " + file + " is not a settings record: " + e.what());
    }
    return true;
}

bool CheckWritable(std::future<void>& probe, const std::string& what) {
    try {
        probe.get();
    } catch (const std::exception& e) {
        return StartupError("cannot write " + what + ": " + e.what());
    }
    return true;
}

bool SetUp(const LauncherOptions& o) {
    if (!o.settings.empty() && !fs::is_regular_file(o.settings))
        return StartupError("no launch settings file at " + o.settings);
    if (!o.settings.empty() && !CheckSettingsFile(o.settings)) return false;
    if (!fs::is_directory(o.resources)) return StartupError("no built-in resources folder at " + o.resources);
    if (!fs::is_directory(o.builtin)) return StartupError("no built-in package folder at " + o.builtin);
    std::error_code ec;
    fs::create_directories(o.data, ec);
    if (ec) return StartupError("cannot create the data folder " + o.data + ": " + ec.message());
    // Every save of the run goes here; a folder that takes no write would leave the run waiting. The
    // probe syncs a block to the disk on a helper thread while this one sets up what writes nothing,
    // and is waited for before anything else is written (the trace, the Java machine's files).
    auto probe = Engine::WriteProbe::Start(o.data);
    Engine::Application::setPersistentDataFolder(fs::absolute(o.data).string());
    Engine::Application::setReadOnlyDataFolder(fs::absolute(o.builtin).string());
    Engine::Application::setPlatform(PlatformOf(o.platform));
    Engine::Application::setSystemLanguage(LanguageOf(o.language));
    Engine::Resources::SetRoot(fs::absolute(o.resources));
    if (!o.settings.empty()) Engine::Resources::MapFile("SubGameSettingAsset", fs::absolute(o.settings));
    if (!CheckWritable(probe, "the data folder " + o.data)) return false;
    // The Android face runs over the embedded Java machine, which only such runs load: a machine
    // that cannot be loaded stops the run here, not in the middle of the game's first call.
    if (PlatformOf(o.platform) == Engine::AppPlatform::Android) {
        try {
            Java::JavaVm::LoadStarter();
        } catch (const std::exception& e) {
            return StartupError(e.what());
        }
    }
    if (!o.trace.empty() && !Engine::Trace::Open(o.trace))
        return StartupError("cannot write the trace file " + o.trace);
    auto settings = Qor::SettingReader::Codex();
    if (!settings)
        return StartupError(
            "no launch settings record (SubGameSettingAsset or SettingAsset) among the resources");
    if (settings->HotDllConfig.empty())
        return StartupError("the launch settings name no game module: HotDllConfig is empty");
    return true;
}

using View = Engine::Render::IHostView;

// The renderer's view for --window and --screenshot (none when neither is asked); false on an error.
// Only these runs load the renderer's library (and SDL2 with it).
bool OpenView(const LauncherOptions& o, std::unique_ptr<View>& view) {
    if (!o.window && o.screenshot.empty()) return true;
#ifdef LAUNCHER_RENDER_LIBRARY
    Engine::Render::HostViewRequest request{o.window, o.screenshot};
    std::string error;
    try {
        auto open = Engine::SharedLibrary::Open(LAUNCHER_RENDER_LIBRARY)
                        .Function<Engine::Render::OpenHostViewFn>(Engine::Render::kOpenHostViewSymbol);
        view.reset(open(request, error));
    } catch (const std::exception& e) {
        return StartupError(e.what());
    }
    if (!view) return StartupError(error);
    return true;
#else
    (void)view;
    return StartupError(
        "--window and --screenshot need the renderer, and this launcher was built without it");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    LauncherOptions options;
    if (auto status = ParseLauncherOptions(argc, argv, options)) return *status;
    // libcurl and its thirty-odd libraries map on a helper thread while this one sets up; the
    // first request finds them mapped. A run that ends first waits for that thread on its way out,
    // before the libraries it is setting up tear themselves down.
    Engine::CurlLibrary::LoadInBackground();
    struct WaitForCurl {
        ~WaitForCurl() { Engine::CurlLibrary::Load(); }
    } waitForCurl;
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    // Never destroyed: a worker thread may still log while the process ends.
    static Console& console = *new Console(terminal, options.verbose);
    Engine::Log::setEchoSink([](Engine::LogType type, const std::string& text) { console.Echo(type, text); });
    if (!SetUp(options)) return kStartupError;
    std::unique_ptr<View> view;
    if (!OpenView(options, view)) return kStartupError;

    Engine::SceneObject::Create("Launcher")->AddComponent<Boot>();

    PressScript presses(options.presses);
    StatusLine status(console, terminal);
    Engine::WallClock wall;
    Engine::ManualClock manual;
    Engine::IClock& clock = options.fast ? static_cast<Engine::IClock&>(manual) : wall;

    // A box that waits for a player nobody scripts ends the run after this much game time.
    constexpr double kHeldSeconds = 2.0;
    int exitStatus = -1;
    auto stop = [&] {
        if (view) view->Frame();
        presses.Step();
        status.Update();
        // A device would end the process and start it again: the run ends here, for its host to rerun.
        if (Engine::Application::isRestartRequested()) return exitStatus = kRestartRequested, true;
        bool started = HotFixHandler::IsOpen();
        if (started && options.until == "game-start") return exitStatus = kGameStarted, true;
        if (options.until == "seconds" && Engine::Time::time() >= options.untilSeconds)
            return exitStatus = started ? kGameStarted : kTimeUp, true;
        // In a window the player is there to answer the box; a screenshot still to come holds the run,
        // and so does a scripted press whose button is shown (a press of a button that the box hides
        // would hold it for ever).
        bool idle = !options.window && !(view && view->screenshotPending()) && !presses.shownPending() &&
                    Engine::Time::time() - presses.lastPressTime() >= kHeldSeconds;
        // The update check asks its server inside its enter; still running after that, it waits for
        // the player in the forced box or, not held, in the recommended one.
        if (auto* check = RunningState<FsmPatchForceUpdate>();
            !started && idle && check && (check->IsHeldByForcedUpdate() || BoxShown()))
            return exitStatus = check->IsHeldByForcedUpdate() ? kForcedUpdate : kRecommendedUpdate, true;
        if (auto* failed = RunningState<FsmPatchFailed>();
            !started && idle &&
            ((failed && failed->IsWaitingForPlayer()) || LaunchScene::IsHeldByCodeFailure()))
            return exitStatus = kFailureBox, true;
        return false;
    };
    // Headless, the launch's pause and the clock's steps end on time; in a window, frames keep an even pace.
    Engine::Runtime::Get().setHoldForTimedWaits(!options.window);
    Engine::Runtime::Get().Run(clock, std::nullopt, stop);
    console.Finish();
    if (view && view->screenshotPending())
        std::cerr << "launcher: the run ended at game time " << Engine::Time::time()
                  << " s, before the screenshot's time; no screenshot written\n";
    if (exitStatus < 0) {  // the application quit
        if (HotFixHandler::IsOpen())
            exitStatus = kGameStarted;
        else if (RunningState<FsmPatchFailed>() || LaunchScene::IsHeldByCodeFailure())
            exitStatus = kFailureBox;
        else
            exitStatus = kStartupError,
            std::cerr << "launcher: the application quit before the game started\n";
    }
    // The records saved during the run (and any save still being retried) reach the disk first.
    Engine::RecordFile::FinishAll();
    Engine::Trace::Write("exit", {{"status", exitStatus}});
    Engine::Trace::Close();
    return exitStatus;
}
