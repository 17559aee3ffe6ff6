#include "Launch/Patch/FsmPatchDone.h"

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"

namespace {
std::string ActiveVersion() {
    auto package = Assets::AssetSystem::FindPackage(PatchManager::GamePackageName);
    return package ? package->ActiveVersion() : std::string();
}
}  // namespace

FsmPatchDone::FsmPatchDone(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmPatchDone::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmPatchDone.OnEnter");
    auto* record = LaunchLocalDataMgr::Instance()->GetData();
    // After "Ignore" with no version answered, the game runs on the package's active content:
    // record that version rather than none, so the record keeps telling what is installed.
    std::string packageVersion = mSceneCtrl->PackageVersion().value_or(ActiveVersion());
    Vantor2::Launch::SDK::SendBaseAct::ActHotFix("complete", "", packageVersion, record->ResVersion, 0);
    record->ResVersion = packageVersion;
    // The write runs during the frame the ending routine waits anyway.
    std::shared_ptr<Engine::SaveOperation> save;
    try {
        save = LaunchLocalDataMgr::Instance()->Save();
    } catch (const std::exception& e) {  // the record cannot even be encoded
        save = std::make_shared<Engine::SaveOperation>();
        save->Finish(e.what());
    }
    StartRoutine(EndingRoutine(std::static_pointer_cast<FsmPatchDone>(shared_from_this()), mSceneCtrl, save));
}

Engine::Routine FsmPatchDone::EndingRoutine(std::shared_ptr<FsmPatchDone> self, PatchManager* ctrl,
                                            std::shared_ptr<Engine::SaveOperation> save) {
    PatchManager::LoadingPage()->SetProgress(PatchManager::mPatchOver);
    co_await Engine::NextFrame{};
    co_await save;
    if (!save->Succeeded()) {
        Qor::Utils::DebugUtils::LogError("PatchManager:FsmPatchDone: the launch record was not saved: " +
                                         save->error().value_or(""));
        self->Finish(PatchManager::MFsmPatchFailedTransitionCondition,
                     PatchManager::Failure{PatchManager::DownloadEvent::SaveFailed,
                                           "the launch record was not saved: " + save->error().value_or("")});
        co_return;
    }
    ctrl->PatchOver();
}
