/*
 * Turns a failure handed over by another patch state into one of three ends: the game starts on
 * the content already on the device, the player retries, or the player quits. OnEnter clears what
 * the last failure left and starts a routine that reports the reason, then checks whether the
 * active version's content is complete. Complete content leaves by the ignore edge; everything
 * else puts up a box whose buttons wait for the player.
 */
#include "Launch/Patch/FsmPatchFailed.h"

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "libbase/FSM.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPreparationOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"
#include "platform/engine/Trace.h"

using Qor::Utils::DebugUtils;

namespace {
const char* const kContentMissing = "请检查本地网络，有新的游戏内容需要更新！";
}  // namespace
using Vantor2::Launch::SDK::SendBaseAct;

FsmPatchFailed::FsmPatchFailed(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmPatchFailed::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    // A retry can fail again and enter this same object a second time, so the flag and reason of
    // the previous failure are dropped first.
    waiting_ = false;
    reason_.clear();
    StartRoutine(Start(std::static_pointer_cast<FsmPatchFailed>(shared_from_this()), data));
}

// Both parameters are taken by value because they must outlive the awaits: self keeps the state
// alive, and reason below points into data, which the coroutine's frame holds.
Engine::Routine FsmPatchFailed::Start(std::shared_ptr<FsmPatchFailed> self, std::any data) {
    using Reason = PatchManager::DownloadEvent;
    auto* manager = PatchManager::Instance();
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a bare
    // event, a Failure with words and anything else can be told apart.
    const Reason* reason = std::any_cast<Reason>(&data);
    if (const auto* failure = std::any_cast<PatchManager::Failure>(&data)) {
        reason = &failure->event;
        self->reason_ = failure->why;
    }
    if (!reason) {
        DebugUtils::LogError("更新失败原因参数解析错误");
    } else {
        std::string resVersion = LaunchLocalDataMgr::Instance()->GetData()->ResVersion;
        std::string packageVersion = manager->PackageVersion().value_or("");
        std::string name = Engine::EnumValueName(*reason);
        DebugUtils::Log("更新失败失败原因：" + name);
        // The box says only "network"; the log, the trace and the terminal say what went wrong.
        if (!self->reason_.empty())
            DebugUtils::LogError("PatchManager:FsmPatchFailed " + name + ": " + self->reason_);
        if (Engine::Trace::isOpen())
            Engine::Trace::Write("patch_failed", {{"event", name}, {"reason", self->reason_}});
        // Events without a label here, such as InitFailed and SaveFailed, are logged but send no
        // "fail" report.
        const char* from = nullptr;
        switch (*reason) {
            case Reason::VersionPatchFailed:
                from = "NoServerVersionMatch";
                break;
            case Reason::ManifestPatchFailed:
                from = "LoadVersionFileError";
                break;
            case Reason::DownloadFailed:
                from = "UpdateFailed";
                break;
            default:
                break;
        }
        if (from) SendBaseAct::ActHotFix("fail", from, resVersion, packageVersion, manager->TryTimes);
    }
    DebugUtils::Log("PatchManager:FsmPatchFailed.OnEnter");
    co_await Engine::NextFrame{};

    // A record that cannot be written stays so when the game starts anyway ("Ignore" would come back
    // here through the clean-up at once): only a retry goes on.
    if (reason && *reason == Reason::SaveFailed) {
        self->NetError();
        co_return;
    }

    // The content of the version in use now: complete, it lets the game start despite the failure.
    auto package = Assets::AssetSystem::FindPackage(DefaultPackage);
    std::shared_ptr<Assets::ContentPreparationOperation> preparation;
    if (package) {
        preparation = package->PrepareContent(package->ActiveVersion(), 60);
        co_await preparation;
    }
    // A missing package leaves preparation null, which counts the same as a failed preparation.
    if (!preparation || !preparation->Succeeded()) {
        DebugUtils::LogError(kContentMissing);
        self->NetError();
        co_return;
    }
    // Made only to count what is absent from the device; this routine does not start the download.
    auto counter = preparation->CreateDownloader(PatchManager::WantedTags(), PatchManager::DownloadingMaxNum,
                                                 PatchManager::FailedTryAgain, PatchManager::DownloadTimeOut);
    co_await counter->Listed();
    if (const std::string& error = counter->ListingError(); !error.empty()) {
        // Content that could not be counted is not complete content: the game does not start on it.
        DebugUtils::LogError("PatchManager:FsmPatchFailed " + error);
        // Appended, not replaced: "timeout" followed by "list unreadable" gives "timeout; list
        // unreadable".
        self->reason_ += (self->reason_.empty() ? "" : "; ") + error;
        DebugUtils::LogError(kContentMissing);
        self->NeedUpdate();
    } else if (counter->TotalDownloadCount() <= 0) {
        self->EnterGame();
    } else {
        DebugUtils::LogError(kContentMissing);
        self->NeedUpdate();
    }
}

void FsmPatchFailed::NetError() {
    ShowBox(false);
}

void FsmPatchFailed::NeedUpdate() {
    ShowBox(true);
}

void FsmPatchFailed::ShowBox(bool needUpdate) {
    // Copied into both actions, so a press reports the versions and try count from when the box
    // came up, even if the manager's have changed since.
    Snapshot snapshot{LaunchLocalDataMgr::Instance()->GetData()->ResVersion,
                      mSceneCtrl->PackageVersion().value_or(""), mSceneCtrl->TryTimes};
    std::string from = needUpdate ? "NoServerVersionMatch" : "CheckNetError";
    auto* page = PatchManager::LoadingPage();
    waiting_ = true;
    if (needUpdate)
        page->SetHotfixNeedUpdatePanel();
    else
        page->SetHotfixNetErrorPanel();
    // The page stores the action, so a weak pointer keeps it from prolonging the state's life.
    auto weak = std::weak_ptr<FsmPatchFailed>(std::static_pointer_cast<FsmPatchFailed>(shared_from_this()));
    page->OnBtnOkAction = [weak, snapshot, from] {
        SendBaseAct::ActHotFix("TryAgain", from, snapshot.localResVersion, snapshot.netVersion,
                               snapshot.tryTimes);
        // The box stays up while the pipeline resumes; a second press finds the state finished.
        if (auto self = weak.lock()) self->Finish(PatchManager::MFsmRestartTransitionCondition);
    };
    // Quitting needs nothing from the state, so no pointer to it is captured.
    page->OnBtnCancelAction = [snapshot, from] {
        SendBaseAct::ActHotFix("Quite", from, snapshot.localResVersion, snapshot.netVersion,
                               snapshot.tryTimes);
        Engine::Application::Quit();
    };
}

void FsmPatchFailed::EnterGame() {
    Finish(PatchManager::MFsmIgnoreTransitionCondition);
}
