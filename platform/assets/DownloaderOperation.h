#pragma once
// Downloads a fixed list of bundles into the cache (ResourcePackage::CreateDownloader). The list,
// its file count and byte total are known at creation, before anything starts; BeginDownload
// checks the free disk space and hands the list to the network thread. Progress and per-file
// error callbacks run on the main thread, from the frame loop. A downloader that is never begun
// never finishes (callers may create one only to count). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/DownloadWorker.h"

namespace Assets {

class ResourcePackage;

class DownloaderOperation : public AssetOperation {
  public:
    using ProgressCallback = std::function<void(int totalDownloadCount, int currentDownloadCount,
                                                int64_t totalDownloadBytes, int64_t currentDownloadBytes)>;
    using ErrorCallback = std::function<void(const std::string& fileName, const std::string& error)>;

    DownloaderOperation(std::shared_ptr<ResourcePackage> package, std::vector<DownloadWorker::FileTask> tasks,
                        int maxConcurrent, int failedTryAgain, int timeoutSeconds,
                        std::string creationError = {});

    // Called when the bytes or files done change (at most once a frame) and once at the end.
    ProgressCallback onDownloadProgress;
    // Called once for each file that failed after its tries, with the bundle name.
    ErrorCallback onDownloadError;

    int TotalDownloadCount() const { return static_cast<int>(tasks_.size()); }
    int64_t TotalDownloadBytes() const { return totalBytes_; }
    int CurrentDownloadCount() const { return filesDone_; }
    int64_t CurrentDownloadBytes() const { return bytesDone_; }
    // The bundle names to download, in download order.
    std::vector<std::string> BundleNames() const;

    void BeginDownload();
    // Stops the download; it then fails with "the download was cancelled". Partial files stay.
    void CancelDownload();

  private:
    void OnStart() override;
    void OnUpdate() override;
    void Report();
    std::shared_ptr<ResourcePackage> package_;
    std::vector<DownloadWorker::FileTask> tasks_;
    int maxConcurrent_, retries_, timeout_;
    std::string creationError_;
    int64_t totalBytes_ = 0;
    int filesDone_ = 0;
    int64_t bytesDone_ = 0;
    int reportedFiles_ = -1;
    int64_t reportedBytes_ = -1;
    bool cancelled_ = false;
    std::shared_ptr<DownloadWorker::Batch> batch_;
};

}  // namespace Assets
