/*
 * Deletes unused cached bundle files in a routine on the patch manager's component, then finishes
 * the state and moves the loading bar, whether or not the clean-up succeeded.
 */
#include "Launch/Patch/FsmClearCache.h"

#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/CacheCleanupOperation.h"
#include "platform/assets/ResourcePackage.h"

FsmClearCache::FsmClearCache(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmClearCache::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmClearCache.OnEnter");
    // The routine gets a shared pointer to the state, because a suspended coroutine would not keep
    // a plain this alive.
    mSceneCtrl->StartRoutine(CleanupRoutine(std::static_pointer_cast<FsmClearCache>(shared_from_this())));
}

Engine::Routine FsmClearCache::CleanupRoutine(std::shared_ptr<FsmClearCache> self) {
    auto cleanup = Assets::AssetSystem::GetDefaultPackage()->RemoveUnusedCacheFiles();
    co_await cleanup;
    // Whatever the outcome: stale files left behind never stop the game.
    self->Finish();
    PatchManager::LoadingPage()->SetProgress(PatchManager::mClearCachProgress);
}
