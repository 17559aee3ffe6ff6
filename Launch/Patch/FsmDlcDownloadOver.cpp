/*
 * Decides what follows a pack's download by looking at the state the download left on the head of
 * the queue. Finished packs leave the queue, failed ones are retried a few times, and the machine
 * restarts while packs remain or shuts down when the last is dropped.
 */
#include "Launch/Patch/FsmDlcDownloadOver.h"

#include <algorithm>

#include "Launch/Patch/PatchManager.h"

FsmDlcDownloadOver::FsmDlcDownloadOver(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmDlcDownloadOver::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    StartRoutine(OverRoutine(std::static_pointer_cast<FsmDlcDownloadOver>(shared_from_this())));
}

Engine::Routine FsmDlcDownloadOver::OverRoutine(std::shared_ptr<FsmDlcDownloadOver> self) {
    co_await Engine::WaitSeconds{0.5};
    auto* manager = self->mSceneCtrl;
    auto& queue = manager->dlcQueue;
    if (queue.empty()) {
        self->Exit();
        co_return;
    }
    self->mCurrent = queue.front();
    auto current = self->mCurrent;
    // The pack was just read from the front and nothing suspends in between, so find always hits
    // and erase gets a valid iterator.
    auto drop = [&queue, &current] { queue.erase(std::find(queue.begin(), queue.end(), current)); };
    switch (current->mDownloadState) {
        case DlcDownloadState::Error:
            // The count is compared before it is raised: 0, 1 and 2 retry, 3 falls through to the
            // drop.
            if (current->mErrorCount++ < 3) {
                self->Finish(PatchManager::MFsmRestartDlcDownload);
                co_return;
            }
            drop();  // given up after the fourth failure
            break;
        case DlcDownloadState::Downloaded:
        case DlcDownloadState::Success:
            drop();
            break;
        case DlcDownloadState::Wait:
            break;
        case DlcDownloadState::Downloading:
            co_return;
    }
    if (queue.empty()) {
        self->Exit();
        manager->DlcFsmOver();
    } else {
        self->Finish(PatchManager::MFsmRestartDlcDownload);
    }
}
