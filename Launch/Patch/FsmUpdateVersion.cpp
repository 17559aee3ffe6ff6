/*
 * Finds out which package version is on offer before the manifest is fetched. Entering the state
 * starts a coroutine, which reports a missing network as a failure at once and otherwise waits for
 * the version request. A version received goes into PatchManager, where FsmUpdateManifest reads
 * it.
 */
#include "Launch/Patch/FsmUpdateVersion.h"

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/VersionRequestOperation.h"

FsmUpdateVersion::FsmUpdateVersion(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmUpdateVersion::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmUpdateVersion.OnEnter");
    mSceneCtrl->StartRoutine(VersionRoutine(std::static_pointer_cast<FsmUpdateVersion>(shared_from_this())));
}

Engine::Routine FsmUpdateVersion::VersionRoutine(std::shared_ptr<FsmUpdateVersion> self) {
    if (!PatchManager::CheckInternetState()) {
        // A retry through the failure state enters this same object again, so the count goes 1, 2,
        // 3; RunAgain builds a new state that starts at 0.
        self->netErrorCount++;
        Vantor2::Launch::SDK::SendBaseAct::ActHotFix("fail", "CheckNetError", "",
                                                     LaunchLocalDataMgr::Instance()->GetData()->ResVersion,
                                                     self->netErrorCount);
        self->Finish(
            PatchManager::MFsmPatchFailedTransitionCondition,
            PatchManager::Failure{PatchManager::DownloadEvent::NetError, "the device has no network"});
        // Without this return the request would still be made and Finish called a second time.
        co_return;
    }
    auto package = Assets::AssetSystem::FindPackage(PatchManager::GamePackageName);
    auto request = package->RequestVersion(true, 60);
    co_await request;
    if (request->Succeeded()) {
        // Stored before Finish, because the next state reads it.
        PatchManager::Instance()->SetPackageVersion(request->PackageVersion());
        self->Finish();
    } else {
        self->Finish(
            PatchManager::MFsmPatchFailedTransitionCondition,
            PatchManager::Failure{PatchManager::DownloadEvent::VersionPatchFailed, request->Error()});
    }
    PatchManager::LoadingPage()->SetProgress(PatchManager::mUpdateVersionProgress);
}
