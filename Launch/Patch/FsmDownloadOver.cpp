/*
 * Copies the package version into the held launcher record, moves the loading progress on and
 * finishes at once, without a routine; with no version known, the record's version becomes empty.
 */
#include "Launch/Patch/FsmDownloadOver.h"

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"

FsmDownloadOver::FsmDownloadOver(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmDownloadOver::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmDownloadOver.OnEnter");
    // In memory only: the patch-done state saves the record.
    LaunchLocalDataMgr::Instance()->GetData()->ResVersion =
        PatchManager::Instance()->PackageVersion().value_or("");
    PatchManager::LoadingPage()->SetProgress(PatchManager::mSaveVersionProgress);
    Finish();
}
