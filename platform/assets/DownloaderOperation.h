#pragma once
// Downloads a list of bundles into the cache (ResourcePackage::CreateDownloader). The list of what
// is missing is worked out on a helper thread from one listing of the cache folder; the main thread
// only takes it over, in a later frame. Until then IsListed() is false and the counts read 0: await
// Listed() (or OnListed) before reading them. The list and its file count are fixed once listed,
// before anything downloads. The bytes are those that travel: each bundle in the form the listing
// chose (a delta against a version the cache holds, its compressed frame, or plain); a delta that
// cannot be used is fetched whole instead, and the whole file's bytes are added to the total then.
// BeginDownload may come before the list: the download then starts when it arrives, after a check of the free
// disk space (in blocks, as files take it) against what is still to be written. Progress and error callbacks
// run on the main thread, from the frame loop. A downloader that is never begun never finishes (callers may
// create one only to count). Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/AssetStatus.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;

class DownloaderOperation : public AssetOperation {
  public:
    using ProgressCallback = std::function<void(int totalDownloadCount, int currentDownloadCount,
                                                int64_t totalDownloadBytes, int64_t currentDownloadBytes)>;
    using ErrorCallback = std::function<void(const std::string& fileName, const std::string& error)>;
    using Tasks = std::vector<DownloadWorker::FileTask>;

    DownloaderOperation(std::shared_ptr<ResourcePackage> package, int maxConcurrent, int failedTryAgain,
                        int timeoutSeconds, DownloadWorker::RateFloor floor);
    ~DownloaderOperation() override;

    // Called when the bytes or files done change (at most once a frame) and once at the end.
    ProgressCallback onDownloadProgress;
    // Called once for each file that failed after its tries, with the bundle name and why; the
    // first of them fails the download, which ends once the files already under way have ended.
    ErrorCallback onDownloadError;

    // Whether the list of what to download is known; the counts below read 0 until then.
    bool IsListed() const { return listed_; }
    // Why no list could be made (the package not ready, no manifest, the built-in file query or the
    // cache folder failing); empty when the list was made. The counts then read 0, which is not
    // "nothing is missing": such a downloader fails with this error when begun. Valid once listed.
    const std::string& ListingError() const { return listing_.message(); }
    // Completes on the main thread once the list is known (at once when it is): co_await
    // d->Listed(), or d->Listed()->OnCompleted(fn).
    std::shared_ptr<Engine::AsyncOperation> Listed() const { return listedSignal_; }

    int TotalDownloadCount() const { return static_cast<int>(tasks_->size()); }
    int64_t TotalDownloadBytes() const { return totalBytes_; }
    // Deltas given up for the whole bundle so far (each also a warning in the log).
    int FallbackCount() const { return fallbacks_; }
    int CurrentDownloadCount() const { return filesDone_; }
    int64_t CurrentDownloadBytes() const { return bytesDone_; }
    // The bundle names to download, in download order.
    std::vector<std::string> BundleNames() const;

    // When the work ended on the network thread (the last file in the cache), which the frame that
    // reports it comes after; valid once the download is done after it began.
    std::chrono::steady_clock::time_point FinishTime() const { return finishTime_; }

    void BeginDownload();
    // Stops the download; it then fails with "the download was cancelled". Partial files stay.
    void CancelDownload();

    // The disk space that writing these files still takes: each file's size on the wire rounded up
    // to whole blocks, less the blocks its partial file already holds, and for a bundle built from
    // its frame or a delta, its plain size too (the partial file stays until the bundle is in).
    static uint64_t SpaceNeeded(const Tasks& tasks, uint64_t blockSize);
    // Checks the free space of the file system of `folder` against SpaceNeeded: success when the
    // files fit, else NoSpace (or Io when the space cannot be read). Any thread.
    static AssetStatus CheckSpace(const std::string& folder, const Tasks& tasks);

  private:
    friend class ResourcePackage;
    class Signal;
    // Shared with the listing thread: when BeginDownload came before the list, that thread checks
    // the space and starts the transfers itself, without waiting for a frame.
    struct EarlyStart {
        std::mutex mutex;
        bool begun = false;  // BeginDownload was called
        bool taken = false;  // the listing thread started the batch (or found the space short)
        std::shared_ptr<DownloadWorker::Batch> batch;
        AssetStatus space;  // of the check made there
    };
    // The hand-over of the list (main thread); an error fails the download when it is begun.
    struct List {
        std::shared_ptr<const Tasks> tasks;
        int64_t totalBytes = 0;  // summed by the listing thread: a million files are no frame's work
    };
    void TakeList(List list, AssetStatus listing);
    std::shared_ptr<EarlyStart> Early() const { return early_; }
    Engine::LifetimeGuard Guard() const { return lifetime_.guard(); }

    void OnUpdate() override;
    void Begin();
    void Report();
    std::shared_ptr<ResourcePackage> package_;
    std::shared_ptr<const Tasks> tasks_;
    int maxConcurrent_, retries_, timeout_;
    DownloadWorker::RateFloor floor_;
    AssetStatus listing_;  // why no list could be made
    bool listed_ = false;
    std::shared_ptr<Engine::AsyncOperation> listedSignal_;  // a Signal
    int64_t totalBytes_ = 0;
    int64_t listedBytes_ = 0;
    int fallbacks_ = 0;
    int filesDone_ = 0;
    int64_t bytesDone_ = 0;
    int reportedFiles_ = -1;
    int64_t reportedBytes_ = -1;
    bool cancelled_ = false;
    std::shared_ptr<DownloadWorker::Batch> batch_;
    std::shared_ptr<EarlyStart> early_ = std::make_shared<EarlyStart>();
    std::chrono::steady_clock::time_point finishTime_;
    Engine::Lifetime lifetime_;  // last: guards the list's hand-over
};

}  // namespace Assets
