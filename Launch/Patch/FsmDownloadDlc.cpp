/*
 * Downloads the pack at the head of the manager's queue and records the outcome in the pack's
 * shared state, which the next state of the machine reads. The routine lists the missing files,
 * stops early if there are none, and otherwise wires the callbacks, downloads and reports.
 */
#include "Launch/Patch/FsmDownloadDlc.h"

#include "Launch/Patch/PatchManager.h"
#include "libbase/DebugUtils.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"

FsmDownloadDlc::FsmDownloadDlc(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmDownloadDlc::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    auto& queue = mSceneCtrl->dlcQueue;
    if (queue.empty()) {
        Finish();
        return;
    }
    mCurrent = queue.front();
    // Error is accepted as well as Wait, since a failed pack stays queued for its retries and
    // comes back here.
    if (mCurrent->mDownloadState == DlcDownloadState::Wait ||
        mCurrent->mDownloadState == DlcDownloadState::Error)
        mSceneCtrl->StartRoutine(
            DownloadRoutine(std::static_pointer_cast<FsmDownloadDlc>(shared_from_this())));
}

Engine::Routine FsmDownloadDlc::DownloadRoutine(std::shared_ptr<FsmDownloadDlc> self) {
    // A local copy ties the routine to this pack, even if a later OnEnter points mCurrent at
    // another.
    auto current = self->mCurrent;
    auto downloader = Assets::AssetSystem::FindPackage(PatchManager::GamePackageName)
                          ->CreateDownloader({current->mDlcName}, PatchManager::DownloadingMaxNum,
                                             PatchManager::FailedTryAgain, PatchManager::DownloadTimeOut);
    co_await downloader->Listed();
    const std::string& listingError = downloader->ListingError();
    // A count of zero means complete only when the listing worked; after a listing error it says
    // nothing about what is missing.
    if (downloader->TotalDownloadCount() == 0 && listingError.empty()) {
        current->mDownloadState = DlcDownloadState::Downloaded;
        self->Finish();
        co_return;
    }
    downloader->onDownloadError = [](const std::string& fileName, const std::string& error) {
        Qor::Utils::DebugUtils::LogError("dlc下载失败》》FileName:{0}, ERROR:{1}", fileName, error);
    };
    // Unlisted, the pack is not complete: its download fails at once with this error.
    if (!listingError.empty()) downloader->onDownloadError(current->mDlcName, listingError);
    // Captures the pack by value, so the record lives as long as the callback does, even once the
    // queue has dropped it.
    downloader->onDownloadProgress = [current](int files, int filesDone, int64_t bytes, int64_t bytesDone) {
        if (current->mOnDownloading) current->mOnDownloading(files, filesDone, bytes, bytesDone);
    };
    downloader->BeginDownload();
    current->mDownloadState = DlcDownloadState::Downloading;
    co_await downloader;
    // The state is set before the callback runs, so a caller that checks mDownloadState inside it
    // sees the final outcome.
    if (downloader->Succeeded()) {
        current->mDownloadState = DlcDownloadState::Success;
        if (current->mOnDownloadOver) current->mOnDownloadOver();
    } else {
        current->mDownloadState = DlcDownloadState::Error;
        if (current->mOnError) current->mOnError();
    }
    self->Finish();
}
