#include "Launch/Patch/FsmCreateDownloader.h"

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugFormat.h"
#include "libbase/DebugUtils.h"
#include "libbase/GlobalMessageManager.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Log.h"

using Qor::EventSystem::EventDispatcher::GlobalMessageManager;

FsmCreateDownloader::FsmCreateDownloader(bool isRun, PatchManager* ctrl)
    : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmCreateDownloader::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmCreateDownloader.OnEnter");
    mSceneCtrl->StartRoutine(
        DownloaderRoutine(std::static_pointer_cast<FsmCreateDownloader>(shared_from_this())));
}

Engine::Routine FsmCreateDownloader::DownloaderRoutine(std::shared_ptr<FsmCreateDownloader> self) {
    // What is missing is listed off the main thread while the state's frame passes, rather than
    // after it: the listing's hand-over would cost a second frame.
    auto tags = PatchManager::WantedTags();
    auto package = Assets::AssetSystem::GetDefaultPackage();
    auto downloader = package->CreateDownloader(tags, PatchManager::DownloadingMaxNum,
                                                PatchManager::FailedTryAgain, PatchManager::DownloadTimeOut);
    auto* manager = PatchManager::Instance();
    manager->SetDownloader(downloader);
    co_await Engine::NextFrame{};
    co_await downloader->Listed();
    auto* page = PatchManager::LoadingPage();
    if (const std::string& error = downloader->ListingError(); !error.empty()) {
        // Not knowing what is missing is not "nothing is missing": this state has no failure
        // edge, so the download state begins this downloader, which fails with this error.
        Qor::Utils::DebugUtils::LogError("PatchManager:FsmCreateDownloader " + error);
        self->Finish();
        co_return;
    }
    int count = downloader->TotalDownloadCount();
    if (count > 0) {
        Engine::Log::Info(
            Qor::Utils::DebugFormat::Format("Found total {0} files that need download ！", {count}));
        auto announcement = std::make_shared<PatchManager::EventMsgBeginDownloadWebFiles>();
        announcement->mTotalDownloadCount = count;
        announcement->mTotalDownloadBytes = downloader->TotalDownloadBytes();
        GlobalMessageManager::SendMsg(self.get(), PatchManager::DownloadEvent::BeginDownloadWebFiles,
                                      announcement);
        int64_t megabytes = downloader->TotalDownloadBytes() / 1048576;
        page->SetStateMsg(Qor::Utils::DebugFormat::Format(
            "Downloading.....({0}/{1})",
            {0, PatchManager::DeviceNumber(static_cast<double>(megabytes), "#00.0")}));
        self->Finish();
    } else {
        Engine::Log::Info("Not found any download files !");
        page->SetProgress(PatchManager::mCheckSizeProgress);
        // Told before the machine moves on: a clean-up with nothing to remove ends at once, and the
        // done state after it records the new version, which would hide that the record was behind.
        const std::string resVersion = LaunchLocalDataMgr::Instance()->GetData()->ResVersion;
        std::string packageVersion = manager->PackageVersion().value_or("");
        if (resVersion != packageVersion)
            Vantor2::Launch::SDK::SendBaseAct::ActHotFix("latest", "", packageVersion, resVersion, 0);
        self->Finish(PatchManager::MFsmNoNeedUpdateTransitionCondition);
    }
}
