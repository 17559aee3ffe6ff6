/*
 * Asks the asset package for the manifest of the version that PatchManager holds, then leaves the
 * state by the plain edge on success or by the failure edge with the operation's error text.
 */
#include "Launch/Patch/FsmUpdateManifest.h"

#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/ResourcePackage.h"

FsmUpdateManifest::FsmUpdateManifest(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmUpdateManifest::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    // The shared pointer is passed by value and lives in the coroutine's frame, so the state
    // outlasts the suspension at co_await.
    mSceneCtrl->StartRoutine(
        ManifestRoutine(std::static_pointer_cast<FsmUpdateManifest>(shared_from_this())));
}

Engine::Routine FsmUpdateManifest::ManifestRoutine(std::shared_ptr<FsmUpdateManifest> self) {
    auto package = Assets::AssetSystem::FindPackage(PatchManager::GamePackageName);
    auto update = package->UpdateManifest(PatchManager::Instance()->PackageVersion().value_or(""), true, 60);
    co_await update;
    if (update->Succeeded())
        self->Finish();
    else
        self->Finish(
            PatchManager::MFsmPatchFailedTransitionCondition,
            PatchManager::Failure{PatchManager::DownloadEvent::ManifestPatchFailed, update->Error()});
    PatchManager::LoadingPage()->SetProgress(PatchManager::mUpdateMainiFestProgress);
}
