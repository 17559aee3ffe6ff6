#include "platform/assets/DownloaderOperation.h"

#include <sys/stat.h>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"

namespace fs = std::filesystem;

namespace Assets {

DownloaderOperation::DownloaderOperation(std::shared_ptr<ResourcePackage> package,
                                         std::vector<DownloadWorker::FileTask> tasks, int maxConcurrent,
                                         int failedTryAgain, int timeoutSeconds, std::string creationError)
    : package_(std::move(package)),
      tasks_(std::move(tasks)),
      maxConcurrent_(maxConcurrent),
      retries_(failedTryAgain),
      timeout_(timeoutSeconds),
      creationError_(std::move(creationError)) {
    for (auto& t : tasks_) totalBytes_ += static_cast<int64_t>(t.size);
}

std::vector<std::string> DownloaderOperation::BundleNames() const {
    std::vector<std::string> out;
    for (auto& t : tasks_) out.push_back(t.name);
    return out;
}

void DownloaderOperation::BeginDownload() {
    if (Status() != OperationStatus::None) return;
    AssetSystem::StartOperation(std::static_pointer_cast<DownloaderOperation>(shared_from_this()));
}

void DownloaderOperation::CancelDownload() {
    cancelled_ = true;
    if (batch_) batch_->Cancel();
}

void DownloaderOperation::OnStart() {
    if (!creationError_.empty()) return Fail("download failed: " + creationError_);
    if (cancelled_) return Fail("download failed: the download was cancelled");
    if (tasks_.empty()) return Succeed();
    // What is still to be written: each file's size less what a partial download already holds.
    uint64_t need = 0;
    for (auto& t : tasks_) {
        struct stat st {};
        uint64_t have = ::stat(t.temp.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        need += t.size - (have > t.size ? 0 : have);
    }
    fs::path root = package_->CacheRoot();
    std::error_code ec;
    fs::create_directories(root, ec);
    auto space = fs::space(root, ec);
    if (ec)
        return Fail("download failed: cannot read the free space of " + root.string() + ": " + ec.message());
    if (space.available < need)
        return Fail("download failed: not enough free disk space in " + root.string() + ": " +
                    std::to_string(need) + " bytes to write, " + std::to_string(space.available) +
                    " available");
    batch_ = AssetSystem::Worker().StartBatch(tasks_, maxConcurrent_, retries_, timeout_);
}

void DownloaderOperation::Report() {
    if (filesDone_ == reportedFiles_ && bytesDone_ == reportedBytes_) return;
    reportedFiles_ = filesDone_;
    reportedBytes_ = bytesDone_;
    if (onDownloadProgress) onDownloadProgress(TotalDownloadCount(), filesDone_, totalBytes_, bytesDone_);
}

void DownloaderOperation::OnUpdate() {
    bool finished = batch_->finished();  // read first: everything before it is then visible
    for (auto& o : batch_->TakeOutcomes())
        if (!o.ok && onDownloadError) onDownloadError(tasks_[o.index].name, o.error);
    filesDone_ = batch_->filesDone();
    bytesDone_ = static_cast<int64_t>(batch_->bytesDone());
    Report();
    if (!finished) return;
    std::string error = batch_->error();
    if (error.empty())
        Succeed();
    else
        Fail("download failed: " + error);
}

}  // namespace Assets
