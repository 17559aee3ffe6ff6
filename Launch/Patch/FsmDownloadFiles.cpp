/*
 * Runs the downloader that an earlier state left with the patch manager and shows its progress on
 * the loading page. Success finishes the state normally; failure takes the patch-failed edge and
 * carries the downloader's error along. A listing that failed earlier also surfaces here, as a
 * failed download.
 */
#include "Launch/Patch/FsmDownloadFiles.h"

#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugFormat.h"
#include "libbase/DebugUtils.h"

FsmDownloadFiles::FsmDownloadFiles(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmDownloadFiles::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    loadingUI = PatchManager::LoadingPage();
    Qor::Utils::DebugUtils::Log("PatchManager:FsmDownloadFiles.OnEnter");
    mSceneCtrl->StartRoutine(DownloadRoutine(std::static_pointer_cast<FsmDownloadFiles>(shared_from_this())));
}

Engine::Routine FsmDownloadFiles::DownloadRoutine(std::shared_ptr<FsmDownloadFiles> self) {
    auto downloader = PatchManager::Instance()->Downloader();
    downloader->onDownloadError = [](const std::string& fileName, const std::string& error) {
        Qor::Utils::DebugUtils::LogError("PatchManager:FsmDownloadFiles " + fileName + ": " + error);
    };
    // The downloader is also held by the manager, so a strong pointer here would keep the state
    // alive with it; once the state is gone, progress calls do nothing.
    downloader->onDownloadProgress = [weak = std::weak_ptr<FsmDownloadFiles>(self)](
                                         int files, int filesDone, int64_t bytes, int64_t bytesDone) {
        if (auto state = weak.lock()) state->OnProgress(files, filesDone, bytes, bytesDone);
    };
    // Begun only after both handlers are set, so no early error or progress is missed.
    downloader->BeginDownload();
    co_await downloader;
    if (downloader->Succeeded())
        self->Finish();
    else
        self->Finish(PatchManager::MFsmPatchFailedTransitionCondition,
                     PatchManager::Failure{PatchManager::DownloadEvent::DownloadFailed, downloader->Error()});
}

void FsmDownloadFiles::OnProgress(int totalDownloadCount, int currentDownloadCount,
                                  int64_t totalDownloadBytes, int64_t currentDownloadBytes) {
    // The hook gets raw byte counts and runs whether or not there is a loading page; the reference
    // avoids copying the function on every report.
    if (auto& hook = PatchManager::Instance()->OnPatchFilesProgress)
        hook(totalDownloadCount, currentDownloadCount, totalDownloadBytes, currentDownloadBytes);
    // Display figures only, in single precision.
    float done = static_cast<float>(currentDownloadBytes) * 0.0009765625f * 0.0009765625f;
    // The factor is 1/1024, applied twice to turn bytes into megabytes of 1048576: 1572864 bytes
    // become 1536, then 1.5.
    float total = static_cast<float>(totalDownloadBytes) * 0.0009765625f * 0.0009765625f;
    if (loadingUI)
        loadingUI->SetStateMsg(Qor::Utils::DebugFormat::Format(
            "Downloading.....({0}MB/{1}MB)",
            {PatchManager::DeviceNumber(done, "0.0"), PatchManager::DeviceNumber(total, "0.0")}));
}
