/*
 * Wires the patch states into a graph, starts it and ends it, and queues optional packs for a
 * second, smaller machine. Run starts the graph at initialisation and RunAgain at the version
 * request; both go through StartMachine, and PatchOver or PatchFailed ends it by dropping Machine,
 * the pointer that RunAgain tests. Requests for optional packs share dlcQueue and RunDlcMachine,
 * and DlcFsmOver destroys that machine so that the next request builds another.
 */
#include "Launch/Patch/PatchManager.h"

#include <algorithm>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/FsmClearCache.h"
#include "Launch/Patch/FsmCreateDownloader.h"
#include "Launch/Patch/FsmDlcDownloadOver.h"
#include "Launch/Patch/FsmDownloadDlc.h"
#include "Launch/Patch/FsmDownloadFiles.h"
#include "Launch/Patch/FsmDownloadOver.h"
#include "Launch/Patch/FsmPatchDone.h"
#include "Launch/Patch/FsmPatchFailed.h"
#include "Launch/Patch/FsmPatchForceUpdate.h"
#include "Launch/Patch/FsmPatchInit.h"
#include "Launch/Patch/FsmUpdateManifest.h"
#include "Launch/Patch/FsmUpdateVersion.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugFormat.h"
#include "libbase/DebugUtils.h"
#include "libbase/SettingReader.h"
#include "libbase/Transition.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

using Qor::NewFsm::FSM;
using Qor::NewFsm::Transition;

// Created in the order the manager lists them.
const std::shared_ptr<FSMTransitionCondition> PatchManager::MFsmPatchFailedTransitionCondition =
    std::make_shared<FSMTransitionCondition>("PatchFailedCondition");
// Takes createDownloader past download and downloadOver, straight to clearCache.
const std::shared_ptr<FSMTransitionCondition> PatchManager::MFsmNoNeedUpdateTransitionCondition =
    std::make_shared<FSMTransitionCondition>("NoNeedUpdate");
// Leads from failed back to version, so a retry passes over init and forceUpdate.
const std::shared_ptr<FSMTransitionCondition> PatchManager::MFsmRestartTransitionCondition =
    std::make_shared<FSMTransitionCondition>("Restart");
// Leads from failed to clearCache, so the patch goes on to its end without repeating the step that
// failed.
const std::shared_ptr<FSMTransitionCondition> PatchManager::MFsmIgnoreTransitionCondition =
    std::make_shared<FSMTransitionCondition>("Ignore");
const std::shared_ptr<FSMTransitionCondition> PatchManager::MFsmRestartDlcDownload =
    std::make_shared<FSMTransitionCondition>("RestartDlc");

void PatchManager::Run(Assets::PlayMode playMode) {
    // The flag is not set back when a patch ends, so a second Run is refused even then; RunAgain
    // is the way to patch again.
    if (_isRun) {
        Engine::Log::Warning("补丁更新已经正在进行中!");
        return;
    }
    _isRun = true;
    playMode_ = playMode;
    Engine::Log::Info("开启补丁更新流程...");
    StartMachine(false);
}

void PatchManager::RunAgain() {
    // Refuses in two cases: Run has not been called yet, or a machine is still set. PatchOver and
    // PatchFailed both null Machine, which opens this guard.
    if (!_isRun || Machine) {
        Engine::Log::Warning("补丁更新已经正在进行中!");
        return;
    }
    Engine::Log::Info("PatchManager: patching again from the version request");
    StartMachine(true);
}

void PatchManager::StartMachine(bool fromVersion) {
    if (!Machine) Machine = sceneObject()->AddComponent<FSM>();
    Machine->name = "Machine";
    Machine->Init();

    // Exactly one of the ten states gets true and is the one to start in: init when fromVersion is
    // false, version when it is true.
    auto init = std::make_shared<FsmPatchInit>(!fromVersion, this);
    auto forceUpdate = std::make_shared<FsmPatchForceUpdate>(false, this);
    auto version = std::make_shared<FsmUpdateVersion>(fromVersion, this);
    auto manifest = std::make_shared<FsmUpdateManifest>(false, this);
    auto createDownloader = std::make_shared<FsmCreateDownloader>(false, this);
    auto download = std::make_shared<FsmDownloadFiles>(false, this);
    auto downloadOver = std::make_shared<FsmDownloadOver>(false, this);
    auto clearCache = std::make_shared<FsmClearCache>(false, this);
    auto done = std::make_shared<FsmPatchDone>(false, this);
    auto failed = std::make_shared<FsmPatchFailed>(false, this);

    const auto& fail = MFsmPatchFailedTransitionCondition;
    // The parameters are auto because each state has its own class. The states are held by shared
    // pointers in the edges, so they outlive the locals above.
    auto edge = [this](auto from, auto to) {
        Machine->AddTransition(std::make_shared<Transition>(from, to));
    };
    auto edgeIf = [this](auto from, const std::shared_ptr<FSMTransitionCondition>& c, auto to) {
        Machine->AddTransition(std::make_shared<Transition>(from, c, to));
    };
    // The plain path is init, forceUpdate, version, manifest, createDownloader, download,
    // downloadOver, clearCache, done. With nothing to update it goes from createDownloader to
    // clearCache and skips two states.
    edge(init, forceUpdate);
    edge(forceUpdate, version);
    edge(version, manifest);
    edge(manifest, createDownloader);
    edge(createDownloader, download);
    edge(downloadOver, clearCache);
    edge(clearCache, done);
    edge(download, downloadOver);
    // Seven states have a failure edge. createDownloader and downloadOver have none, so a failure
    // finish added to either needs its edge added here too.
    edgeIf(init, fail, failed);
    edgeIf(forceUpdate, fail, failed);
    edgeIf(version, fail, failed);
    edgeIf(manifest, fail, failed);
    edgeIf(download, fail, failed);
    edgeIf(clearCache, fail, failed);
    edgeIf(done, fail, failed);
    edgeIf(createDownloader, MFsmNoNeedUpdateTransitionCondition, clearCache);
    edgeIf(failed, MFsmRestartTransitionCondition, version);
    edgeIf(failed, MFsmIgnoreTransitionCondition, clearCache);

    Machine->StartFSM();
}

void PatchManager::PatchOver() {
    if (Machine) Machine->ExitFSM();
    // Moved to a local first, so that clearing the member does not destroy the function while it
    // is due to run.
    auto hook = std::move(OnPatchOver);
    Machine = nullptr;  // the component stays on the object; it is only forgotten
    OnPatchOver = nullptr;
    if (hook) hook();
    OnPatchFilesProgress = nullptr;
    OnPatchOver = nullptr;
}

void PatchManager::PatchFailed(DownloadEvent errorState) {
    // The handler runs while Machine is still set, so a RunAgain called from inside it is refused.
    // PatchOver has the other order and calls its hook after Machine is null.
    if (OnPatchFailed) OnPatchFailed(errorState);
    if (Machine) Machine->ExitFSM();
    Machine = nullptr;
    OnPatchFilesProgress = nullptr;
    OnPatchOver = nullptr;
}

bool PatchManager::CheckInternetState() {
    switch (Engine::Application::reachability()) {
        case Engine::Reachability::None:
            Qor::Utils::DebugUtils::Log("当前没有联网，请您先联网后再进行操作！");
            return false;
        case Engine::Reachability::Carrier:
            Qor::Utils::DebugUtils::Log("当前使用的是：移动网络！");
            return true;
        case Engine::Reachability::LocalArea:
            Qor::Utils::DebugUtils::Log("当前使用的是：WiFi！");
            return true;
    }
    // Reached only for a value outside the three cases, which counts as off line.
    return false;
}

std::string PatchManager::DeviceNumber(double value, const std::string& layout) {
    std::string text = Qor::Utils::DebugFormat::FormatValue(value, layout);
    switch (Engine::Application::systemLanguage()) {
        case Engine::SystemLanguage::French:
        case Engine::SystemLanguage::German:
        case Engine::SystemLanguage::Spanish:
        case Engine::SystemLanguage::Portuguese:
        case Engine::SystemLanguage::Italian:
        case Engine::SystemLanguage::Russian:
            // On a German device 12.5 with the layout "0.0" becomes "12.5" and then "12,5". Every
            // point in the text is replaced, not just the decimal one.
            std::replace(text.begin(), text.end(), '.', ',');
            break;
        default:
            break;
    }
    return text;
}

UILoadingAsset* PatchManager::LoadingPage() {
    return UILoadingAsset::OpenPage("UI/UI_LoadingAsset1", {});
}

std::vector<std::string> PatchManager::WantedTags() {
    std::vector<std::string> tags;
    // HotResConfig {a, b} with owned packs {b, c} gives {a, b, c}. Without settings the list holds
    // the packs alone. Repeats are checked for packs only; HotResConfig is copied as it stands.
    if (auto settings = Qor::SettingReader::Codex()) tags = settings->HotResConfig;
    for (const auto& pack : LaunchLocalDataMgr::Instance()->GetData()->dlc)
        if (std::find(tags.begin(), tags.end(), pack) == tags.end()) tags.push_back(pack);
    return tags;
}

// ---- optional content ------------------------------------------------------------------------

void PatchManager::StartDownLoadByDlcInfo(std::shared_ptr<DlcDownloadInfo> downloadInfo) {
    if (!downloadInfo || downloadInfo->mTotalSize == 0 ||
        downloadInfo->mDownloadState == DlcDownloadState::Downloaded)
        return;
    bool queued = std::any_of(dlcQueue.begin(), dlcQueue.end(),
                              [&](const auto& e) { return e->mDlcName == downloadInfo->mDlcName; });
    // A pack whose name is already queued is not added twice, but the machine is still started if
    // it stands idle.
    if (!queued) dlcQueue.push_back(std::move(downloadInfo));
    RunDlcMachine();
}

void PatchManager::StartDownLoadByDlcTags(const std::string& dlcTagName,
                                          std::function<void(int, int, int64_t, int64_t)> downloading,
                                          std::function<void()> onDownloadOver,
                                          std::function<void()> onError) {
    bool queued = std::any_of(dlcQueue.begin(), dlcQueue.end(),
                              [&](const auto& e) { return e->mDlcName == dlcTagName; });
    // If the pack is already queued, the callbacks passed here are dropped and those of the
    // earlier entry stay.
    if (!queued) {
        auto info = std::make_shared<DlcDownloadInfo>();
        info->mDlcName = dlcTagName;
        info->mOnDownloading = std::move(downloading);
        info->mOnDownloadOver = std::move(onDownloadOver);
        info->mOnError = std::move(onError);
        dlcQueue.push_back(std::move(info));
    }
    RunDlcMachine();
}

void PatchManager::RunDlcMachine() {
    if (!dlcQueue.empty() && dlcQueue.front()->mDownloadState == DlcDownloadState::Downloading) return;
    if (!DlcMachine) {
        DlcMachine = sceneObject()->AddComponent<FSM>();
        DlcMachine->name = "DlcMachine";
        auto download = std::make_shared<FsmDownloadDlc>(true, this);
        auto over = std::make_shared<FsmDlcDownloadOver>(false, this);
        DlcMachine->AddTransition(std::make_shared<Transition>(download, over));
        // The way back from over to download lets one machine handle pack after pack.
        DlcMachine->AddTransition(std::make_shared<Transition>(over, MFsmRestartDlcDownload, download));
    } else if (DlcMachine->RunState()) {
        // A running machine is not started again; the new pack just waits in dlcQueue.
        return;
    }
    DlcMachine->StartFSM();
}

void PatchManager::DlcFsmOver() {
    // Unlike Machine, which is only forgotten, this component is destroyed. Nulling the pointer
    // makes the next RunDlcMachine build a new one.
    if (DlcMachine) Engine::Object::Destroy(DlcMachine);
    DlcMachine = nullptr;
}

// The game asks these synchronously: the package answers for one pack's few bundles at once, where
// a downloader would list the cache in the background and answer a frame later.
bool PatchManager::CheckDlcRes(const std::string& dlcTagName) {
    return Assets::AssetSystem::GetDefaultPackage()->CountMissingNow({dlcTagName}).files == 0;
}

int64_t PatchManager::CheckDlcSize(const std::string& dlcTagName) {
    // Counts only what is still missing: with bundles of 40 and 60 bytes and the first one cached,
    // the result is 60.
    return Assets::AssetSystem::GetDefaultPackage()->CountMissingNow({dlcTagName}).bytes;
}
