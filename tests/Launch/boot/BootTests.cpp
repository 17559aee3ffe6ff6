// The boot component and the launch sequence in one process on the manual clock, with the real
// asset layer against resserver, the loading page, the game services over the desktop commerce
// simulator, and small game modules packed the way a game build packs its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Launch/Boot.h"
#include "Launch/HotFixHandler.h"
#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/LaunchScene.h"
#include "Launch/PackAssetsHelper.h"
#include "Launch/Patch/FsmPatchDone.h"
#include "Launch/Patch/FsmPatchHotfixCode.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/PromptInfoConfig.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "libbase/FSM.h"
#include "libbase/Transition.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/PackBuilder.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sha256.h"
#include "platform/engine/Trace.h"
#include "platform/hotcode/AotMetadata.h"
#include "platform/ui/PointerInput.h"
#include "tests/platform/assets/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Json = nlohmann::json;

// SetUp names these in the settings and Pack writes one record file for each, so the two stay in
// step. The restart test swaps in a name that Pack never wrote.
const std::vector<std::string> kMetadata = {"CoreLib.dll", "SystemLib.dll"};

// One temporary folder plays the build (assets, resources), the server (www) and the device
// (persist, readonly). SetUp packs and serves the game once; a test then calls Launch one or more
// times. The persist folder outlives a Launch, so a second one behaves like a device that has run
// the game before.
class BootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Launch rewrites SettingAsset.json, so the tests work on a copy and leave the source tree
        // alone.
        fs::copy(fs::path(LAUNCHER_SOURCE_DIR) / "demo/Resources", tmp / "resources",
                 fs::copy_options::recursive);
        settings = Json::parse(std::ifstream(tmp / "resources/SettingAsset.json"));
        // A merge patch replaces arrays whole, so HotDllConfig ends with just this one module
        // whatever the demo settings list.
        settings.merge_patch({{"isDebug", false},
                              {"VersionCode", 100},
                              {"ForceUpdateReleaseURL", ""},
                              {"ForceUpdateDebugURL", ""},
                              {"HotDllConfig", {"BootProbe.dll"}},
                              {"MetadataForAOTAssemblies", kMetadata},
                              {"ResourcePublicKey", AssetTest::TestPublicKey()}});
        Pack();
        server = std::make_unique<AssetTest::ResServer>(tmp / "www");
        // The address is known only once the server exists, so it goes into the settings last.
        // Both keys get it, which lets a test flip isDebug without changing where the files come
        // from.
        settings["HotFixReleaseURL"] = settings["HotFixDebugURL"] = server->url();
    }
    // The engine, the asset layer and the caches are shared by the whole process, so they are
    // emptied before the next test. The temporary folder still exists here, because it goes only
    // with the fixture object.
    void TearDown() override {
        Engine::Trace::Close();
        Assets::AssetSystem::Shutdown();
        Engine::Runtime::Get().Reset();
        PackAssetsHelper::ClearCache();
    }

    // The game's assets: both probe modules, metadata records and a config file, one hot-code bundle.
    void Pack() {
        // The folder has to match the hotcode bundle's wildcard below, which is relative to the
        // assets folder.
        fs::path code = tmp / "assets/Assets/ABHotDlls";
        fs::create_directories(code);
        // A module's file is its name in HotDllConfig plus ".bytes"; a test picks a module by that
        // name alone.
        fs::copy_file(BOOT_PROBE, code / "BootProbe.dll.bytes");
        fs::copy_file(THROWING_PROBE, code / "ThrowingProbe.dll.bytes");
        // Signed like the others, but not a module the runtime can load.
        AssetTest::WriteFile(code / "NotAModule.dll.bytes", "this is not a shared object");
        for (const auto& name : kMetadata) {
            // "CoreLib.dll" loses its last four characters and becomes "CoreLib". There is no real
            // assembly to hash, so the digest is taken over those seven name bytes.
            std::string module = name.substr(0, name.size() - 4);
            auto digest =
                Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(module.data()), module.size()));
            auto bytes = HotCode::AotMetadata::Encode(module, {digest});
            AssetTest::WriteFile(code / (name + ".bytes"), std::string(bytes.begin(), bytes.end()));
        }
        AssetTest::WriteFile(tmp / "assets/Assets/Config/levels.json", "{\"levels\": []}");
        // The wildcards are resolved when the pack is built, so every asset must be written before
        // Build. The version here is the ResVersion that the first test expects in the launch
        // record, and the tags let the offline test choose the bundles to build in.
        Json description = {{"package", "DefaultPackage"},
                            {"version", "2.0.0"},
                            {"assets", "assets"},
                            {"scramble", {{"offset", 32}, {"streamKey", "0x5A"}}},
                            {"bundles",
                             {{{"name", "hotcode"},
                               {"tags", {"hotfix"}},
                               {"assets", {"Assets/ABHotDlls/*.bytes"}},
                               {"scramble", "stream"}},
                              {{"name", "config"},
                               {"tags", {"mainapp"}},
                               {"assets", {"Assets/Config/**"}},
                               {"scramble", "offset"}}}}};
        AssetTest::WriteFile(tmp / "pack.json", description.dump());
        Assets::PackBuilder::Options o;
        o.description = tmp / "pack.json";
        // This key is the partner of ResourcePublicKey in the settings. If only one of the two
        // changed, the packed files would no longer match the key that the launch is given.
        o.privateKeyPem = AssetTest::TestPrivateKey();
        // The last folder repeats the VersionCode from SetUp, so the two numbers have to change
        // together.
        o.serverRoot = tmp / "www/pc/100";
        Assets::PackBuilder::Build(o);
    }

    // One launch of the application: a fresh engine on the same device, booted from the first scene.
    void Launch(const Json& changes = Json::object()) {
        Assets::AssetSystem::Shutdown();
        Engine::Runtime::Get().Reset();
        PackAssetsHelper::ClearCache();
        // The hot-code gate is process-wide: a new launch starts with it closed.
        HotFixHandler::HotFixOver(false);
        // Calls queued by an earlier launch would otherwise run when this launch opens the gate,
        // and spoil the counts of probe lines.
        HotFixHandler::mHotActions.clear();
        PromptInfoConfig::Clear();
        Engine::Log::setEcho(false);
        // The folder is the same for each launch of a test. That is how the second launch finds
        // the version record and the resources of the first.
        Engine::Application::setPersistentDataFolder((tmp / "persist").string());
        Engine::Application::setReadOnlyDataFolder((tmp / "readonly").string());
        Engine::Application::setVersion(appVersion);
        // The changes go into a copy, so they last for one launch; a later Launch() starts again
        // from the SetUp settings.
        Json s = settings;
        s.merge_patch(changes);
        AssetTest::WriteFile(tmp / "resources/SettingAsset.json", s.dump(2));
        Engine::Resources::SetRoot(tmp / "resources");
        Engine::Trace::Close();
        // Removing the old trace makes the counts in a test cover the latest launch only.
        fs::remove(tmp / "trace.jsonl");
        ASSERT_TRUE(Engine::Trace::Open((tmp / "trace.jsonl").string()));
        // Boot comes last because the settings, folders, version and trace must be in place before
        // it starts. The launch then advances as the test steps frames.
        Engine::SceneObject::Create("Launcher")->AddComponent<Boot>();
    }
    // Steps frames until the hot-code gate opens, or gives up after the given seconds and returns
    // false. An open gate means that the launch finished, not that the game is well: it also opens
    // after a throwing entry point or failed metadata.
    bool RunUntilGameStarted(double seconds = 30) {
        bool started = AssetTest::RunFrames([] { return HotFixHandler::IsOpen(); }, seconds);
        if (!started) {  // what the launch said, for the failure's reader
            for (const auto& l : Trace("log")) std::cerr << "  log: " << l.value("text", "") << "\n";
            Engine::Trace::Open((tmp / "trace.jsonl").string());
        }
        return started;
    }
    // Reads back the trace lines of one kind, in file order. The call closes the process-wide
    // trace, so whatever happens afterwards is not recorded until it is opened again; run
    // everything first, then read.
    std::vector<Json> Trace(const std::string& kind) const {
        Engine::Trace::Close();  // flushes; reopened by the next launch
        std::vector<Json> found;
        std::ifstream in(tmp / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            // With exceptions off, a line that is not valid JSON gives a discarded value. That is
            // not an object, so the line is skipped instead of ending the test.
            auto j = Json::parse(line, nullptr, false);
            if (j.is_object() && j.value("kind", "") == kind) found.push_back(j);
        }
        return found;
    }
    // The events reported to the commerce SDK: "<id>:<act>:<type>" each.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const auto& n : Trace("native")) {
            if (n.value("method", "") != "reportEvent") continue;
            // The second argument is JSON text inside the JSON line, so it needs its own parse.
            // Absent members become empty: an event with neither act nor type reads "RE_gm::".
            auto data = Json::parse(n["args"][1].get<std::string>());
            events.push_back(n["args"][0].get<std::string>() + ":" + data.value("act", "") + ":" +
                             data.value("type", ""));
        }
        return events;
    }
    std::vector<std::string> Logs(const std::string& level) const {
        std::vector<std::string> lines;
        for (const auto& l : Trace("log"))
            if (l.value("level", "") == level) lines.push_back(l.value("text", ""));
        return lines;
    }
    // Counts entries that contain the text, each at most once. A bare id such as "RE_update_open"
    // therefore matches whatever act and type follow it.
    static int Count(const std::vector<std::string>& v, const std::string& needle) {
        return static_cast<int>(std::count_if(
            v.begin(), v.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; }));
    }

    // Members are destroyed in reverse order, so the server goes before the folder that it serves
    // from.
    AssetTest::TempDir tmp;
    Json settings;
    // Launch hands this to the engine; changing it between two launches plays an application
    // update.
    std::string appVersion = "1.2.0";
    std::unique_ptr<AssetTest::ResServer> server;
};

// Two launches on one device. The first has no record and must do the full patch; the second must
// find that there is nothing to report or download.
TEST_F(BootTest, FirstLaunchPatchesStartsTheGameAndRecordsTheVersionThenASecondLaunchDoesLess) {
    Launch();
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(PatchManager::Instance()->PlayMode(), Assets::PlayMode::Host);
    auto* record = LaunchLocalDataMgr::Instance()->GetData();
    EXPECT_EQ(record->AppVersion, "1.2.0");
    // Empty because no earlier version had been recorded, unlike in the update test below, where
    // it holds the old one.
    EXPECT_EQ(record->LastVersion, "");
    EXPECT_EQ(record->ResVersion, "2.0.0");
    EXPECT_FLOAT_EQ(UILoadingAsset::NowProgressValue, 1.0f);
    EXPECT_EQ(Engine::Application::frameRate(), 60);
    auto events = Events();
    EXPECT_EQ(Count(events, "RE_launch:launch:主包启动"), 1);
    EXPECT_EQ(Count(events, "RE_launch:launch:热更启动"), 1);
    EXPECT_EQ(Count(events, "RE_update_open"), 1);
    EXPECT_EQ(Count(events, "RE_gm"), 0) << "release settings";
    auto infos = Logs("Log");
    EXPECT_EQ(Count(infos, "probe: GameApp.Start"), 1);
    EXPECT_EQ(Count(infos, "LoadMetadataForAOTAssembly:CoreLib.dll. mode:SuperSet ret:OK"), 1);
    EXPECT_EQ(Count(infos, "probe: SDK_OnSDKInitEnd"), 1)
        << "the notice queued for the game ran once the gate opened";
    EXPECT_EQ(Qor::Utils::DebugUtils::LogLevel, Qor::Utils::DebugUtils::DebugLogLevel::Error);

    Launch();
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(Count(Events(), "RE_update_open"), 0) << "same application version";
    int downloads = 0;
    // Entering a state leaves an "fsm" line in the trace, so the absence of this name shows that
    // the second launch skipped the download step.
    for (const auto& f : Trace("fsm"))
        if (f.value("state", "") == "FsmDownloadFiles") downloads++;
    EXPECT_EQ(downloads, 0);
}

TEST_F(BootTest, ANewApplicationVersionIsReportedWithTheOldOne) {
    Launch();
    ASSERT_TRUE(RunUntilGameStarted());
    appVersion = "1.3.0";
    Launch();
    ASSERT_TRUE(RunUntilGameStarted());
    auto opens = Trace("native");
    std::string from, obj;
    // The "?" default tells a missing member from an empty one. If no such event was sent, both
    // strings stay empty and the checks below fail.
    for (const auto& n : opens)
        if (n.value("method", "") == "reportEvent" && n["args"][0] == "RE_update_open") {
            auto data = Json::parse(n["args"][1].get<std::string>());
            from = data.value("from", "?"), obj = data.value("obj", "?");
        }
    EXPECT_EQ(from, "1.2.0");
    EXPECT_EQ(obj, "1.3.0");
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->LastVersion, "1.2.0");
}

TEST_F(BootTest, DebugSettingsLogEverythingAndSendTheGmEvent) {
    Launch({{"isDebug", true}});
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(Qor::Utils::DebugUtils::LogLevel, Qor::Utils::DebugUtils::DebugLogLevel::Debug);
    auto events = Events();
    auto open =
        std::find_if(events.begin(), events.end(), [](auto& e) { return e.rfind("RE_update_open", 0) == 0; });
    auto gm = std::find_if(events.begin(), events.end(), [](auto& e) { return e.rfind("RE_gm", 0) == 0; });
    ASSERT_NE(gm, events.end());
    // A missing RE_update_open is caught here too: open would then be end(), which is not less
    // than gm.
    EXPECT_LT(open, gm) << "after the version comparison";
}

TEST_F(BootTest, OfflineSettingsRunThePatchOnTheBuiltInPackage) {
    Assets::PackBuilder::Options o;
    o.description = tmp / "pack.json";
    o.privateKeyPem = AssetTest::TestPrivateKey();
    // Launch sets this same folder as the read-only data folder, so the built-in package lands
    // where the application looks for it.
    o.builtinRoot = tmp / "readonly";
    fs::path description = tmp / "pack.json";
    auto j = Json::parse(std::ifstream(description));
    // One tag from each bundle puts both into the package. Without "hotfix" the game module would
    // be left out. The file must be rewritten before Build reads it.
    j["builtinTags"] = {"mainapp", "hotfix"};
    AssetTest::WriteFile(description, j.dump());
    Assets::PackBuilder::Build(o);
    // The release address no longer leads to the test server, so with isDebug off the game module
    // has to come from the read-only folder.
    Launch({{"isOffLine", true}, {"HotFixReleaseURL", "http://127.0.0.1:9"}});
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(PatchManager::Instance()->PlayMode(), Assets::PlayMode::Offline);
    EXPECT_EQ(Count(Logs("Log"), "probe: GameApp.Start"), 1);
}

TEST_F(BootTest, AThrowingEntryPointIsLoggedAndTheLaunchStillFinishes) {
    // This variant throws in Start but still carries the queued calls. The SDK notice can
    // therefore arrive even though the game itself failed to start.
    Launch({{"HotDllConfig", {"ThrowingProbe.dll"}}});
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(Count(Logs("Error"), "the probe game failed to start"), 1);
    EXPECT_EQ(Count(Events(), "RE_launch:launch:热更启动"), 1);
    EXPECT_EQ(Count(Logs("Log"), "probe: SDK_OnSDKInitEnd"), 1);
}

TEST_F(BootTest, MetadataThatNeverLoadsIsTriedFourTimesThenARestartIsAsked) {
    // The count is process-wide and may already hold errors from other tests, so only the
    // difference is compared.
    int before = LaunchScene::ErrorCount();
    // CoreLib.dll loads and Missing.dll fails on each try, and each try starts again from the top
    // of the list. Four tries thus give four errors and four CoreLib lines, but a single restart
    // request.
    Launch({{"MetadataForAOTAssemblies", {"CoreLib.dll", "Missing.dll"}}});
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(LaunchScene::ErrorCount() - before, 4);
    auto restarts = Trace("native");
    int asked = 0;
    for (const auto& n : restarts) asked += n.value("method", "") == "restartApp";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Engine::Application::isRestartRequested()) << "the simulated device passes it to the host";
    auto errors = Logs("Error");
    EXPECT_EQ(Count(errors, " 热更新dll获取失败：重启游戏: "), 1);
    EXPECT_EQ(Count(Logs("Log"), "LoadMetadataForAOTAssembly:CoreLib.dll."), 4);
    EXPECT_EQ(Count(Logs("Log"), "probe: GameApp.Start"), 1) << "the game module is still loaded";
}

TEST_F(BootTest, AModuleThatNeverLoadsIsPatchedAgainOnceThenWaitsInTheFailureBox) {
    Launch({{"HotDllConfig", {"NotAModule.dll"}}});
    // The gate stays closed in this case, so the wait is for the flag that says the launch is
    // held.
    ASSERT_TRUE(AssetTest::RunFrames([] { return LaunchScene::IsHeldByCodeFailure(); }, 30));
    EXPECT_FALSE(HotFixHandler::IsOpen());
    auto* page = UILoadingAsset::PageInstance();
    ASSERT_TRUE(page->mObjMessageBox->activeInHierarchy());
    EXPECT_TRUE(page->mBtnCancel->sceneObject()->activeInHierarchy()) << "retry or quit";
    auto press = [page](const char* button) {
        return Engine::UI::PointerInput::PressPath(
                   page->sceneObject(), std::string("root/MessageBoxPanel/root/btn_root/") + button)
            .pressed;
    };

    // Retry: the patch runs again (and the module fails again); a second press while it runs
    // starts nothing more.
    ASSERT_TRUE(press("btn_ok"));
    EXPECT_FALSE(LaunchScene::IsHeldByCodeFailure());
    // The button still takes the press while the patch runs. That it had no effect shows only in
    // the count of two further patches at the end.
    ASSERT_TRUE(press("btn_ok"));
    ASSERT_TRUE(AssetTest::RunFrames([] { return LaunchScene::IsHeldByCodeFailure(); }, 30));
    ASSERT_TRUE(press("btn_ignore"));
    EXPECT_TRUE(Engine::Application::isQuitRequested());

    // Three failures go with two further patches: fail, patch again unasked, fail, box, retry,
    // patch again, fail. The logs are read last because reading closes the trace.
    EXPECT_EQ(Count(Logs("Error"), "LaunchScene: the game module could not be loaded: "), 3)
        << "after the first patch, after it ran again by itself, after the player's retry";
    EXPECT_EQ(Count(Logs("Log"), "PatchManager: patching again from the version request"), 2);
    EXPECT_EQ(Count(Logs("Log"), "probe: GameApp.Start"), 0);
}

TEST_F(BootTest, SettingsWithoutAGameModuleDoNotStartTheLaunch) {
    Launch({{"HotDllConfig", Json::array()}});
    // One frame is enough, since the settings are checked before a page or a patch exists.
    Engine::Runtime::Get().Step(1.0 / 60);
    EXPECT_EQ(
        Count(Logs("Error"), "LaunchScene: the launch settings name no game module (HotDllConfig is empty)"),
        1);
    EXPECT_EQ(Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>(), nullptr);
    EXPECT_FALSE(PatchManager::Instance()->Machine) << "no patch that would end at a page going nowhere";
}

TEST_F(BootTest, APageClosedBeforeThePatchEndsIsNotOpenedAgain) {
    Launch();
    Engine::Runtime::Get().Step(1.0 / 60);  // the launch sequence ran and set its hook
    auto* patch = PatchManager::Instance();
    ASSERT_TRUE(patch->OnPatchOver);
    // The game code closes the page just as the patch ends; the launch component hears of the end
    // once the page is gone.
    patch->OnPatchOver = [launchHook = patch->OnPatchOver] {
        UILoadingAsset::ClosePage();
        Engine::MainThread::PostAfterFrames(15, launchHook);
    };
    ASSERT_TRUE(RunUntilGameStarted());
    EXPECT_EQ(Engine::Runtime::Get().FindFirstComponent<UILoadingAsset>(), nullptr);
    // The value is static and can be read without a page. It reaches 1 when the launch finishes on
    // an open page, as in the first test; here there is no page left to fill.
    EXPECT_LT(UILoadingAsset::NowProgressValue, 1.0f);
    EXPECT_EQ(Count(Logs("Log"), "probe: GameApp.Start"), 1);
}

TEST_F(BootTest, TheMetadataStateLoadsEachRecordThenFollowsItsDefaultEdge) {
    Launch({{"UseCodeHotfix", true}, {"isDebug", true}});
    ASSERT_TRUE(RunUntilGameStarted());
    auto* go = Engine::SceneObject::Create("GameMachine");
    // A machine of its own, apart from the one that ran the patch, so that the state can be tried
    // alone after the launch.
    auto* machine = go->AddComponent<Qor::NewFsm::FSM>();
    auto metadata = std::make_shared<FsmPatchHotfixCode>(true, PatchManager::Instance());
    auto next = std::make_shared<FsmPatchDone>(false, PatchManager::Instance());
    machine->AddTransition(std::make_shared<Qor::NewFsm::Transition>(metadata, next));
    // No frame is stepped after this. The records load and the edge is followed inside StartFSM,
    // so the last check already finds the machine in the next state.
    machine->StartFSM();
    EXPECT_EQ(Count(Logs("Log"), "LoadMetadataForAOTAssembly:SystemLib.dll. mode:SuperSet ret:OK"), 2)
        << "once by the launch sequence, once by the state";
    EXPECT_EQ(Count(Logs("Log"), "PatchManager:FsmPatchHotfixCode.OnEnter"), 1);
    EXPECT_TRUE(machine->IsState<FsmPatchDone>());
}

}  // namespace
