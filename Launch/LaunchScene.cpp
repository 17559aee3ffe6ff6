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
    patch->OnPatchOver = [self = Engine::Ref<LaunchScene>(this)] {
        if (self) self->OnPatchSuccess();
    };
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
    LoadMetadataForAOTAssemblies();
    LoadAssemblyMobileDevice();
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

void LaunchScene::LoadAssemblyMobileDevice() {
    auto settings = Qor::SettingReader::Codex();
    const std::string& fileName = settings->HotDllConfig.at(0);
    // The asset layer has checked the bytes against the signed manifest's SHA-256 for this asset;
    // the code runtime checks them once more against the same digest before it maps them.
    auto file = Assets::AssetSystem::ReadRawFile(DebugFormat::Format(PatchManager::HotDllPath, {fileName}));
    const auto& assembly = HotCode::CodeRuntime::LoadModule(file.GetRawFileData(), file.Sha256Hex());
    HotDllHelper::SetUp(&assembly, true);
    HotDllHelper::CallDllFunc("GameApp", "Start");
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
