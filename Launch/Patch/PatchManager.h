#pragma once
// The patch pipeline's manager: builds the machine of the ten patch states once per process and
// starts it, holds what the states share (play mode, the server's package version, the downloader,
// the launch sequence's hooks, the named conditions, the progress milestones, the location of the
// code files), runs the machine of optional content downloads and tells whether the device is on
// line. A component singleton under "Boot"; its machines are further components on its own object.
// The states keep a plain pointer to it (it lives for the process). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Launch/Patch/DlcDownloadInfo.h"
#include "libbase/AEventArgs.h"
#include "libbase/FSM.h"
#include "libbase/FSMTransitionCondition.h"
#include "libbase/MonoSingleton.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/PlayMode.h"

class PatchManager : public Qor::Utils::MonoSingleton<PatchManager> {
  public:
    // The failure reason handed to the failure state, and the key of the download announcement.
    enum class DownloadEvent : int32_t {
        NetError = 0,
        InitFailed = 1,
        VersionPatchFailed = 2,
        ManifestPatchFailed = 3,
        DlcFilePatchFailed = 4,
        BeginDownloadWebFiles = 5,
        DownloadFailed = 6,
        UpdatePackageVersion = 7,
        UpdatePatchManifest = 8,
        TryDownloadWebFiles = 9,
        // The launch record could not be written at the end of the patch (a full or read-only disk).
        SaveFailed = 10,
    };

    // What a failing patch state hands the failure state as its entry data: the reason value and
    // why, in words (the failed operation's error), for the log, the trace and the terminal. The
    // failure state also takes a bare DownloadEvent, which says no more than its name.
    struct Failure {
        DownloadEvent event = DownloadEvent::NetError;
        std::string why;
    };

    // Argument of the announcement sent before a download starts (for the game code).
    class EventMsgBeginDownloadWebFiles : public Qor::EventSystem::EventDispatcher::AEventArgs {
      public:
        int32_t mTotalDownloadCount = 0;
        int64_t mTotalDownloadBytes = 0;
    };
    // Declared for the game code; the launcher never sends it.
    class WebFileDownloadFailed : public Qor::EventSystem::EventDispatcher::AEventArgs {
      public:
        std::string FileName;
        std::string Error;
    };

    static constexpr const char* GamePackageName = "DefaultPackage";
    // The limits of every downloader the pipeline creates (the patch, the failure state's count,
    // content packs): files downloading at once, further tries for a file that fails, and the
    // time-out in seconds (the asset layer's default).
    static constexpr int DownloadingMaxNum = 10;
    static constexpr int FailedTryAgain = 3;
    static constexpr int DownloadTimeOut = 60;
    // Location pattern of the code files inside the package; {0} is the file name with ".dll".
    static inline std::string HotDllPath = "Assets/ABHotDlls/{0}.bytes";

    static const std::shared_ptr<FSMTransitionCondition> MFsmPatchFailedTransitionCondition;
    static const std::shared_ptr<FSMTransitionCondition> MFsmNoNeedUpdateTransitionCondition;
    static const std::shared_ptr<FSMTransitionCondition> MFsmRestartTransitionCondition;
    static const std::shared_ptr<FSMTransitionCondition> MFsmIgnoreTransitionCondition;
    static const std::shared_ptr<FSMTransitionCondition> MFsmRestartDlcDownload;

    // Progress milestones of the loading page.
    static constexpr float mInitProgress = 0.05f;
    static constexpr float mforceUpdateProgress = 0.2f;
    static constexpr float mUpdateVersionProgress = 0.25f;
    static constexpr float mUpdateMainiFestProgress = 0.28f;
    static constexpr float mCheckSizeProgress = 0.3f;
    static constexpr float mDownLoadFileProgress = 0.9f;
    static constexpr float mSaveVersionProgress = 0.91f;
    static constexpr float mClearCachProgress = 0.92f;
    static constexpr float mPatchOver = 0.95f;
    static constexpr float mLoadScenes = 1.0f;

    Assets::PlayMode PlayMode() const { return playMode_; }
    // The package version the server answered; none before the version request succeeded.
    const std::optional<std::string>& PackageVersion() const { return packageVersion_; }
    void SetPackageVersion(std::optional<std::string> v) { packageVersion_ = std::move(v); }
    int32_t TryTimes = 0;
    const std::shared_ptr<Assets::DownloaderOperation>& Downloader() const { return downloader_; }
    void SetDownloader(std::shared_ptr<Assets::DownloaderOperation> d) { downloader_ = std::move(d); }
    std::function<void()> OnPatchOver;
    std::function<void(DownloadEvent)> OnPatchFailed;
    std::function<void(int totalDownloadCount, int currentDownloadCount, int64_t totalDownloadBytes,
                       int64_t currentDownloadBytes)>
        OnPatchFilesProgress;
    // The machines (components on this object); null when there is none.
    Qor::NewFsm::FSM* Machine = nullptr;
    Qor::NewFsm::FSM* DlcMachine = nullptr;
    std::vector<std::shared_ptr<DlcDownloadInfo>> dlcQueue;

    // Builds and starts the patch machine; works once per process (later calls only warn).
    void Run(Assets::PlayMode playMode);
    // After the patch is over, patches once more from the version request (the package is set up
    // and the update check answered for this process): for content that turned out unusable once
    // the pipeline had ended, such as a cached code module that failed its check and was evicted.
    // Set OnPatchOver again first (PatchOver clears it). While a machine runs it only warns.
    void RunAgain();
    // Ends the patch machine and calls OnPatchOver (the patch-done state calls it).
    void PatchOver();
    // Ends the patch machine and calls OnPatchFailed (for the game code).
    void PatchFailed(DownloadEvent errorState);
    // Whether the device has a network; logs which.
    static bool CheckInternetState();

    // Optional content downloads, one pack at a time.
    void StartDownLoadByDlcInfo(std::shared_ptr<DlcDownloadInfo> downloadInfo);
    void StartDownLoadByDlcTags(const std::string& dlcTagName,
                                std::function<void(int, int, int64_t, int64_t)> downloading,
                                std::function<void()> onDownloadOver, std::function<void()> onError);
    void DlcFsmOver();
    bool CheckDlcRes(const std::string& dlcTagName);
    int64_t CheckDlcSize(const std::string& dlcTagName);

    // The tags a patch covers: the settings' HotResConfig in order, then each owned pack of the
    // launcher's record not listed yet.
    static std::vector<std::string> WantedTags();

    // A number as the player's device writes it: formatted with `layout` ("#00.0", "0.0"), with the
    // decimal separator of the device's language (a comma in French, German, Spanish, Portuguese,
    // Italian and Russian, a point elsewhere).
    static std::string DeviceNumber(double value, const std::string& layout);

    // The loading page the states report on ("UI/UI_LoadingAsset1", opened when there is none).
    static class UILoadingAsset* LoadingPage();

  private:
    void RunDlcMachine();
    // Builds the patch graph on a fresh machine and starts it at the initialisation, or at the
    // version request when fromVersion.
    void StartMachine(bool fromVersion);

    Assets::PlayMode playMode_ = Assets::PlayMode::EditorSimulate;
    std::optional<std::string> packageVersion_;
    std::shared_ptr<Assets::DownloaderOperation> downloader_;
    bool _isRun = false;
};

QOR_CLASS_NAME(PatchManager, "PatchManager", "PatchManager")
QOR_ENUM_NAMES(PatchManager::DownloadEvent, "PatchManager+DownloadEvent",
               {PatchManager::DownloadEvent::NetError, "NetError"},
               {PatchManager::DownloadEvent::InitFailed, "InitFailed"},
               {PatchManager::DownloadEvent::VersionPatchFailed, "VersionPatchFailed"},
               {PatchManager::DownloadEvent::ManifestPatchFailed, "ManifestPatchFailed"},
               {PatchManager::DownloadEvent::DlcFilePatchFailed, "DlcFilePatchFailed"},
               {PatchManager::DownloadEvent::BeginDownloadWebFiles, "BeginDownloadWebFiles"},
               {PatchManager::DownloadEvent::DownloadFailed, "DownloadFailed"},
               {PatchManager::DownloadEvent::UpdatePackageVersion, "UpdatePackageVersion"},
               {PatchManager::DownloadEvent::UpdatePatchManifest, "UpdatePatchManifest"},
               {PatchManager::DownloadEvent::TryDownloadWebFiles, "TryDownloadWebFiles"},
               {PatchManager::DownloadEvent::SaveFailed, "SaveFailed"})
