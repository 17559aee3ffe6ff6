/*
 * Gives each test a device of its own in a temporary folder and records what the pipeline says and
 * does on it. SetUp resets the engine, lays out resources and settings and attaches a log
 * listener; Publish builds content and starts the server, RunPatch launches the pipeline, and the
 * stepping methods advance its frames. The readers work from the collected log lines, the SDK
 * action cache and the loading page. Restart repeats the reset but keeps the files, the server and
 * the settings.
 */
#include "tests/Launch/patch/PatchFixture.h"

#include <iostream>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/PackAssetsHelper.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/PromptInfoConfig.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/UILoadingAsset.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/TextLabel.h"

namespace PatchTest {

namespace {
const std::string kStatePrefix = "==>State OnEnter:";
}

void PatchFixture::SetUp() {
    Engine::Runtime::Get().Reset();
    Engine::Log::setEcho(false);
    UILoadingAsset::NowProgressValue = 0;
    fs::create_directories(tmp / "resources");
    fs::copy(fs::path(LAUNCHER_SOURCE_DIR) / "demo/Resources", tmp / "resources",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The resource root of version code 100 on the desktop, below the server's root.
    pack.server = tmp / "www/pc/100";
    fs::create_directories(pack.server);
    // VersionCode has to agree with the last folder of pack.server, since the resource root ends
    // in it; with another number the pipeline would look beside the pack.
    settings_ = {{"isDebug", false},
                 {"VersionCode", 100},
                 {"ResVersionCode", "0.9"},
                 {"HotFixReleaseURL", ""},
                 {"ForceUpdateReleaseURL", ""},
                 {"HotResConfig", {"mainapp", "hotfix"}},
                 {"ResourcePublicKey", AssetTest::TestPublicKey()}};
    Listen();
}

void PatchFixture::TearDown() {
    // Taken off first because the handler holds this fixture's pointer, and lines logged by the
    // shutdown below are not wanted in the record.
    Engine::Log::messageReceived().Remove(listener_);
    if (HasFailure()) {  // what the pipeline said, for the failure's reader
        for (const auto& l : lines_)
            std::cerr << "  log[" << Engine::Log::TypeName(l.type) << "] " << l.text << "\n";
    }
    Assets::AssetSystem::Shutdown();
    Engine::Runtime::Get().Reset();
    PackAssetsHelper::ClearCache();
}

void PatchFixture::Listen() {
    Engine::Application::setPersistentDataFolder((tmp / "persist").string());
    Engine::Application::setReadOnlyDataFolder(pack.streaming.string());
    Engine::Resources::SetRoot(tmp / "resources");
    // Restart comes through here again, so the handler is made and added once per fixture; adding
    // a second one would record each line twice.
    if (!listener_) {
        listener_ = Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler(
            [this](const std::string& text, const std::string&, Engine::LogType type) {
                // The progress is sampled as the line is written, which lets ProgressWhenEntered
                // answer later for a past moment.
                lines_.push_back({type, text, UILoadingAsset::NowProgressValue});
            });
        Engine::Log::messageReceived().Add(listener_);
    }
    WriteSettings();
    // The text table is filled once per process, as the launch sequence does.
    static bool textsReady = [] {
        // The local static runs this for the first fixture of the process; later fixtures and
        // restarts find the table filled.
        PromptInfoConfig::Init();
        return true;
    }();
    (void)textsReady;
}

void PatchFixture::WriteSettings(const nlohmann::json& changes) {
    // settings_ keeps the changes of earlier calls. merge_patch replaces an array whole and
    // removes a key whose new value is null.
    settings_.merge_patch(changes);
    // A running server's address wins unless the caller names another one. After a test pointed
    // the setting elsewhere, a call without that key, such as the one Restart makes through
    // Listen, brings the server's address back.
    if (!changes.contains("HotFixReleaseURL") && server_) settings_["HotFixReleaseURL"] = server_->url();
    AssetTest::WriteFile(tmp / "resources/SettingAsset.json", settings_.dump(2));
    // The file has just changed on disk; dropping the loaded resources keeps an older copy from
    // being used again.
    Engine::Resources::UnloadAll();
}

void PatchFixture::Publish(const std::string& v) {
    pack.Build(v);
    if (!server_) {
        // The root is www, above the platform folder, so one server covers each platform tree put
        // below it. Later versions are built into what it already serves.
        server_ = std::make_unique<AssetTest::ResServer>(tmp / "www");
        WriteSettings({{"HotFixReleaseURL", server_->url()}});
    }
}

std::string PatchFixture::ServerUrl() {
    return server_ ? server_->url() : std::string();
}

std::string PatchFixture::ServerLog() const {
    return server_ ? server_->log() : std::string();
}

void PatchFixture::RunPatch() {
    LaunchLocalDataMgr::Instance()->Load();
    auto* patch = PatchManager::Instance();
    patch->Run(Assets::PlayMode::Host);
    // The hook is set once Run has returned, so it counts completions reached in the frames
    // stepped afterwards.
    patch->OnPatchOver = [this] { patchOverCalls++; };
}

bool PatchFixture::StepUntil(const std::function<bool()>& pred, double seconds) {
    return AssetTest::RunFrames(pred, seconds);
}

void PatchFixture::StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) Engine::Runtime::Get().Step(1.0 / 60);
}

void PatchFixture::Restart() {
    Assets::AssetSystem::Shutdown();
    Engine::Runtime::Get().Reset();
    PackAssetsHelper::ClearCache();
    // Emptied after the shutdown and the reset, so that lines those two log are not taken for the
    // new run's.
    lines_.clear();
    patchOverCalls = 0;
    Engine::Log::setEcho(false);
    Listen();
}

// A search from position 0 is a starts-with test: "==>State OnEnter:FsmPatchInit" yields
// "FsmPatchInit". A state entered twice is listed twice, in log order, which the tests use to
// count passes.
std::vector<std::string> PatchFixture::EnteredStates() const {
    std::vector<std::string> states;
    for (const auto& l : lines_)
        if (l.text.rfind(kStatePrefix, 0) == 0) states.push_back(l.text.substr(kStatePrefix.size()));
    return states;
}

bool PatchFixture::Entered(const std::string& state) const {
    auto states = EnteredStates();
    return std::find(states.begin(), states.end(), state) != states.end();
}

float PatchFixture::ProgressWhenEntered(const std::string& state) const {
    // Compares the whole line, so asking for "FsmPatch" does not match the entry of
    // "FsmPatchInit".
    for (const auto& l : lines_)
        if (l.text == kStatePrefix + state) return l.progress;
    return -1;
}

std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> PatchFixture::Events(
    const std::string& id) const {
    // Stays empty when the manager has no cache. The actions are shared with the cache, not
    // copied.
    std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> found;
    if (auto* cache = Vantor2::Launch::SDK::SDKBaseManager::Instance()->ActionCache())
        for (const auto& a : *cache)
            if (a->id == id) found.push_back(a);
    return found;
}

std::vector<std::string> PatchFixture::Acts(const std::string& id) const {
    std::vector<std::string> acts;
    for (const auto& a : Events(id)) acts.push_back(a->act);
    return acts;
}

std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> PatchFixture::PatchEvents() const {
    std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> found;
    for (const auto& a : Events("RE_hotfix"))
        if (a->act != "show" && a->act != "skip" && a->act != "update" && a->act != "skip_btn")
            found.push_back(a);
    return found;
}

std::vector<std::string> PatchFixture::PatchActs() const {
    std::vector<std::string> acts;
    for (const auto& a : PatchEvents()) acts.push_back(a->act);
    return acts;
}

std::vector<std::string> PatchFixture::LogLines(Engine::LogType type) const {
    std::vector<std::string> found;
    for (const auto& l : lines_)
        if (l.type == type) found.push_back(l.text);
    return found;
}

// Null while there is no page; the readers below then answer false or an empty string, so they can
// be polled from the first frame on.
UILoadingAsset* PatchFixture::Page() const {
    return Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>();
}

std::string PatchFixture::PercentLabel() const {
    auto* page = Page();
    return page && page->mProgressTipText ? page->mProgressTipText->text : std::string();
}

bool PatchFixture::BoxShown() const {
    auto* page = Page();
    return page && page->mObjMessageBox && page->mObjMessageBox->activeInHierarchy();
}

std::string PatchFixture::BoxTitle() const {
    auto* page = Page();
    return page && page->mMsgBoxTitle ? page->mMsgBoxTitle->text : std::string();
}

bool PatchFixture::CancelShown() const {
    auto* page = Page();
    // Asking for the state in the hierarchy includes the parents, so a button inside a hidden box
    // counts as not shown.
    return page && page->mBtnCancel && page->mBtnCancel->sceneObject()->activeInHierarchy();
}

bool PatchFixture::Press(const std::string& path) {
    auto* page = Page();
    return page && Engine::UI::PointerInput::PressPath(page->sceneObject(), path).pressed;
}

}  // namespace PatchTest
