/*
 * Brings up the asset system and its default package, then lets the pipeline go on or sends it to
 * the failed state. OnEnter starts one routine that creates the package if needed, builds the
 * parameters for the current play mode and waits for the initialisation. Two nested services
 * travel with the parameters: one answers whether a file ships with the application, the other
 * tells how to read scrambled bundles.
 */
#include "Launch/Patch/FsmPatchInit.h"

#include "Launch/PackAssetsHelper.h"
#include "Launch/Patch/BundleStream.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "libbase/SettingReader.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"

FsmPatchInit::FsmPatchInit(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmPatchInit::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    loadingUI = PatchManager::LoadingPage();
    Qor::Utils::DebugUtils::Log("Lunchscene:LaunchFSMLoadAsset.OnEnter");
    // The routine gets a shared pointer to the state, so the state outlives the wait even though
    // the manager runs it.
    mSceneCtrl->StartRoutine(InitRoutine(std::static_pointer_cast<FsmPatchInit>(shared_from_this())));
}

Engine::Routine FsmPatchInit::InitRoutine(std::shared_ptr<FsmPatchInit> self) {
    // The read-only data folder is read directly on this platform; nothing to open first.
    Assets::PlayMode playMode = PatchManager::Instance()->PlayMode();
    Assets::AssetSystem::Initialize();
    Assets::AssetSystem::SetOperationSystemMaxTimeSlice(30);
    // A package that already exists is used again; creating it and making it the default happen
    // only when none is found.
    auto package = Assets::AssetSystem::FindPackage(DefaultPackage);
    if (!package) {
        package = Assets::AssetSystem::CreatePackage(DefaultPackage);
        Assets::AssetSystem::SetDefaultPackage(package);
    }

    auto settings = Qor::SettingReader::Codex();
    std::string publicKey = settings ? settings->ResourcePublicKey : std::string();
    std::shared_ptr<Assets::InitializeParameters> parameters;
    // Host mode takes servers and both services; offline mode takes decryption but no server or
    // built-in-file query; every other mode falls to the simulation, which takes neither service.
    if (playMode == Assets::PlayMode::Host) {
        auto host = std::make_shared<Assets::HostModeOptions>();
        host->decryptionServices = std::make_shared<GameDecryptionServices>();
        host->queryServices = std::make_shared<GameQueryServices>();
        host->defaultHostServer = GetHostServerURL();
        host->fallbackHostServer = GetHostServerURL();
        host->publicKey = publicKey;
        // The application-update check comes first: the resource root hears from this launch
        // only once the check has let it go on (the version request, then its manifest ahead).
        host->prefetchAtStart = false;
        parameters = host;
    } else if (playMode == Assets::PlayMode::Offline) {
        auto offline = std::make_shared<Assets::OfflineModeOptions>();
        offline->decryptionServices = std::make_shared<GameDecryptionServices>();
        offline->publicKey = publicKey;
        parameters = offline;
    } else {
        auto simulate = std::make_shared<Assets::SimulationModeOptions>();
        // SimulatePackDescription is read at this point, so it must be set before the state is
        // entered in simulation.
        simulate->simulateManifestPath =
            Assets::AssetSystem::SimulateBuild(DefaultPackage, SimulatePackDescription);
        parameters = simulate;
    }

    auto initialization = package->Initialize(parameters);
    co_await initialization;
    if (!initialization->Succeeded()) {
        // The failure carries the initialisation's own error text, which the failed state logs and
        // keeps as its reason.
        self->Finish(PatchManager::MFsmPatchFailedTransitionCondition,
                     PatchManager::Failure{PatchManager::DownloadEvent::InitFailed, initialization->Error()});
        co_return;
    }
    // Tested after the wait, since the page may have gone in the meantime.
    if (self->loadingUI) self->loadingUI->SetProgress(PatchManager::mInitProgress);
    self->Finish();
}

// The parts are joined as they are, so a base ending in a slash would give a double one; platforms
// without a case of their own use "/pc/". Without settings the result is empty.
std::string FsmPatchInit::GetHostServerURL() {
    auto settings = Qor::SettingReader::Codex();
    if (!settings) return {};
    std::string base = settings->isDebug ? settings->HotFixDebugURL : settings->HotFixReleaseURL;
    std::string folder;
    switch (Engine::Application::platform()) {
        case Engine::AppPlatform::Android:
            folder = "/android/";
            break;
        case Engine::AppPlatform::IOS:
            folder = "/ios/";
            break;
        case Engine::AppPlatform::WebPlayer:
            folder = "/webgl/";
            break;
        default:
            folder = "/pc/";
            break;
    }
    return base + folder + std::to_string(settings->VersionCode);
}

FsmPatchInit::GameQueryServices::GameQueryServices()
    : where_(PackAssetsHelper::Where::OfApplication()),
      builtinFolder_(Assets::AssetSystem::BuiltinFolderName()) {}

bool FsmPatchInit::GameQueryServices::QueryPackAssets(const std::string& fileName) {
    return PackAssetsHelper::FileExists(builtinFolder_ + "/" + fileName, where_);
}

// The content of an offset-scrambled bundle begins at byte 32, after the filler; a bundle packed
// with another filler length would be read from the wrong place.
uint64_t FsmPatchInit::GameDecryptionServices::LoadFromFileOffset(const Assets::DecryptFileInfo&) {
    return 32;
}

std::vector<uint8_t> FsmPatchInit::GameDecryptionServices::LoadFromMemory(const Assets::DecryptFileInfo&) {
    return std::vector<uint8_t>(1);
}

// Each call makes a new stream, which the caller owns.
std::unique_ptr<Assets::FileStream> FsmPatchInit::GameDecryptionServices::LoadFromStream(
    const Assets::DecryptFileInfo& fileInfo) {
    return std::make_unique<BundleStream>(fileInfo.FileLoadPath, Assets::FileMode::Open);
}

uint32_t FsmPatchInit::GameDecryptionServices::GetManagedReadBufferSize() {
    return 1024;
}
