#include "Launch/LaunchScene.h"

#include <algorithm>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/FsmPatchHotfixCode.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/PromptInfoConfig.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/TimeManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugFormat.h"
#include "libbase/DebugUtils.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/SettingReader.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/QualityLevels.h"
#include "platform/hotcode/AotMetadata.h"
#include "platform/hotcode/CodeRuntime.h"

using Qor::Utils::DebugFormat;
using Qor::Utils::DebugUtils;
using Vantor2::Launch::SDK::SDKBaseManager;
using Vantor2::Launch::SDK::SendBaseAct;

void LaunchScene::OnEnter(const LaunchSceneOpenData& openData) {
    auto settings = Qor::SettingReader::Codex();
    if (!settings) return;  // the reader has logged why; nothing can start without the record
    if (settings->HotDllConfig.empty()) {
        // Without a game module the patch would end at a page that never goes on.
        Engine::Log::Error("LaunchScene: the launch settings name no game module (HotDllConfig is empty)");
        return;
    }
    DebugUtils::LogLevel =
        settings->isDebug ? DebugUtils::DebugLogLevel::Debug : DebugUtils::DebugLogLevel::Error;
    TimeManager::Instance()->Init();
    SendBaseAct::ActLaunch("主包启动");
    LaunchLocalDataMgr::Instance()->Load();
    QualitySetting();
    PromptInfoConfig::Init();
    InitBaseMods();
    OpenData = openData;
    loadingUI = Engine::Ref<UILoadingAsset>(UILoadingAsset::OpenPage("UI/UI_LoadingAsset1", {}));
    loadingUI->_launchScene = Engine::Ref<LaunchScene>(this);
    auto* patch = PatchManager::Instance();
    patch->Run(OpenData.PlayMode);
    InstallPatchOverHook();
    patch->OnPatchFilesProgress = [](int, int, int64_t, int64_t) {};

    auto* record = LaunchLocalDataMgr::Instance()->GetData();
    std::string running = Engine::Application::version();
    if (record->AppVersion != running) {
        std::string previous = record->AppVersion;
        SendBaseAct::ActUpdateOpen(previous, running);
        record->LastVersion = previous;
        record->AppVersion = running;
        LaunchLocalDataMgr::Instance()->Save();
    }
    if (settings->isDebug) SendBaseAct::ActGM();
}

void LaunchScene::QualitySetting() {
    auto* record = LaunchLocalDataMgr::Instance()->GetData();
    Engine::QualityLevels::SetQualityLevel(record->QualityLevel);
    const auto& names = Engine::QualityLevels::names();
    int level = Engine::QualityLevels::GetQualityLevel();
    std::string name = level >= 0 && level < static_cast<int>(names.size()) ? names[level] : std::string();
    DebugUtils::Log("当前画质：" + name);
}

void LaunchScene::InitBaseMods() {
    DebugUtils::Init(nullptr, &SDKBaseManager::LumoLogHandlerCallback, true);
    SDKBaseManager::Instance()->Init();
}

void LaunchScene::OnPatchSuccess() {
    StartRoutine(StartGame());
}

void LaunchScene::InstallPatchOverHook() {
    PatchManager::Instance()->OnPatchOver = [self = Engine::Ref<LaunchScene>(this)] {
        if (self) self->OnPatchSuccess();
    };
}

void LaunchScene::ReadyAndStartGame() {
    OnPatchSuccess();
}

Engine::Routine LaunchScene::StartGame() {
    // A page the game code already closed gets no progress (and is not opened again).
    if (loadingUI) loadingUI->SetProgress(PatchManager::mLoadScenes);
    co_await Engine::WaitSeconds{0.3};
    GameStart();
}

void LaunchScene::GameStart() {
    // The module is read before the metadata: the asset layer checks the bytes of its bundle, and a
    // damaged cached copy is evicted and fetched again rather than left to fail every attempt below.
    auto module = ReadGameModule();
    if (!module) return;
    LoadMetadataForAOTAssemblies();
    if (!LoadAssemblyMobileDevice(*module)) return;
    heldByCodeFailure = false;
    SendBaseAct::ActLaunch("热更启动");
    OnHotfixStarted();
}

void LaunchScene::LoadMetadataForAOTAssemblies() {
    auto settings = Qor::SettingReader::Codex();
    try {
        for (const auto& name : settings->MetadataForAOTAssemblies) {
            auto err = FsmPatchHotfixCode::LoadMetadataForAOTAssembly(name);
            if (err != HotCode::AotMetadata::ErrorCode::OK)
                Engine::Log::Info(
                    DebugFormat::Format("热更新Error>>LoadMetadataForAOTAssembly:{0}. mode:{1} ret:{2}",
                                        {name, HotCode::AotMetadata::Mode::SuperSet, err}));
        }
    } catch (const std::exception& e) {
        errorCount++;
        if (errorCount > 3) {
            SDKBaseManager::Instance()->RestartApp();
            DebugUtils::LogError(" 热更新dll获取失败：重启游戏: {0}", std::string(e.what()));
            return;
        }
        LoadMetadataForAOTAssemblies();
    }
}

std::optional<Assets::RawFileHandle> LaunchScene::ReadGameModule() {
    auto settings = Qor::SettingReader::Codex();
    try {
        const std::string& fileName = settings->HotDllConfig.at(0);
        return Assets::AssetSystem::ReadRawFile(DebugFormat::Format(PatchManager::HotDllPath, {fileName}));
    } catch (const std::exception& e) {
        OnGameCodeFailed(e.what());
        return std::nullopt;
    }
}

bool LaunchScene::LoadAssemblyMobileDevice(const Assets::RawFileHandle& file) {
    const HotCode::CodeModule* assembly = nullptr;
    try {
        // The asset layer has checked the bytes against the signed manifest's SHA-256 for this
        // asset; the code runtime checks them once more against the same digest before it maps them.
        // A large module lies in the asset layer's sealed memory file, which is mapped as it is.
        assembly = file.memoryFile()
                       ? &HotCode::CodeRuntime::LoadModule(file.memoryFile(), file.Sha256Hex())
                       : &HotCode::CodeRuntime::LoadModule(file.GetRawFileData(), file.Sha256Hex());
    } catch (const std::exception& e) {
        OnGameCodeFailed(e.what());
        return false;
    }
    HotDllHelper::SetUp(assembly, true);
    HotDllHelper::CallDllFunc("GameApp", "Start");
    return true;
}

void LaunchScene::OnGameCodeFailed(const std::string& why) {
    DebugUtils::LogError("LaunchScene: the game module could not be loaded: {0}", why);
    if (codePatchAgainCount == 0) {
        codePatchAgainCount++;
        PatchAgain();
    } else {
        ShowCodeFailureBox();
    }
}

void LaunchScene::PatchAgain() {
    heldByCodeFailure = false;
    InstallPatchOverHook();
    PatchManager::Instance()->RunAgain();
}

void LaunchScene::ShowCodeFailureBox() {
    auto* page = PatchManager::LoadingPage();
    heldByCodeFailure = true;
    page->SetHotfixNeedUpdatePanel();
    page->OnBtnOkAction = [self = Engine::Ref<LaunchScene>(this)] {
        // The box stays up while the patch runs again; a press during that run only warns.
        if (self) self->PatchAgain();
    };
    page->OnBtnCancelAction = [] { Engine::Application::Quit(); };
}

void LaunchScene::LoadAssemblyEditor() {
    auto settings = Qor::SettingReader::Codex();
    std::string name = settings->HotDllConfig.at(0);
    for (auto at = name.find(".dll"); at != std::string::npos; at = name.find(".dll")) name.erase(at, 4);
    const HotCode::CodeModule* assembly = HotCode::CodeRuntime::FindModule(name);
    if (!assembly) throw std::runtime_error("no loaded code module named " + name);
    HotDllHelper::SetUp(assembly, true);
    HotDllHelper::CallDllFunc("GameApp", "Start");
}

void LaunchScene::OnHotfixStarted() {
    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
}
