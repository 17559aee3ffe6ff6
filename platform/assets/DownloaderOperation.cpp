/*
 * Takes a bundle download from its list to its result, one step per frame. The list (TakeList) and
 * the start (BeginDownload) may come in either order, and OnUpdate does nothing until the list is
 * in. Its next call goes through Begin, which ends the operation at once, adopts the batch that
 * the listing thread already started, or checks the disk space and starts one. Later updates copy
 * the batch's counters, pass on its failures and finish with its status.
 */
#include "platform/assets/DownloaderOperation.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

// Listed() hands this out as a plain AsyncOperation, which keeps Fire out of its callers' reach.
class DownloaderOperation::Signal : public Engine::AsyncOperation {
  public:
    void Fire() { Complete(); }
};

DownloaderOperation::DownloaderOperation(std::shared_ptr<ResourcePackage> package, int maxConcurrent,
                                         int failedTryAgain, int timeoutSeconds,
                                         DownloadWorker::RateFloor floor)
    : package_(std::move(package)),
      tasks_(std::make_shared<const Tasks>()),
      maxConcurrent_(maxConcurrent),
      retries_(failedTryAgain),
      timeout_(timeoutSeconds),
      floor_(floor),
      listedSignal_(std::make_shared<Signal>()) {}

DownloaderOperation::~DownloaderOperation() {
    // Freeing a list of a million files takes longer than a frame may: a helper thread does it.
    if (tasks_ && tasks_.use_count() == 1 && tasks_->size() > 10000)
        std::thread([tasks = std::move(tasks_)]() mutable { tasks.reset(); }).detach();
}

// Only the first list counts. A null list becomes an empty one, so tasks_ can be read without a
// null check.
void DownloaderOperation::TakeList(List list, AssetStatus listing) {
    if (listed_) return;
    tasks_ = list.tasks ? std::move(list.tasks) : std::make_shared<const Tasks>();
    totalBytes_ = listedBytes_ = list.totalBytes;
    listing_ = std::move(listing);
    listed_ = true;
    // Fired last, so that whoever it wakes finds the counts and the listing error in place.
    static_cast<Signal&>(*listedSignal_).Fire();
}

std::vector<std::string> DownloaderOperation::BundleNames() const {
    std::vector<std::string> out;
    for (auto& t : *tasks_) out.push_back(t.name());
    return out;
}

// With blocks of 4096, a plain file of 10000 bytes takes 12288; a partial file of 5000 already
// holds 8192, which leaves 4096. Capping the partial size at the full size keeps the unsigned
// subtraction from wrapping.
uint64_t DownloaderOperation::SpaceNeeded(const Tasks& tasks, uint64_t blockSize) {
    if (blockSize == 0) blockSize = 1;
    auto blocks = [&](uint64_t bytes) { return (bytes + blockSize - 1) / blockSize * blockSize; };
    uint64_t need = 0;
    for (auto& t : tasks) {
        need += blocks(t.size) - blocks(std::min(t.partial, t.size));
        // A bundle built from its frame or a delta needs its plain file beside the transfer's.
        if (t.form != FileTask::Form::Plain) need += blocks(t.PlainSize());
    }
    return need;
}

AssetStatus DownloaderOperation::CheckSpace(const std::string& root, const Tasks& tasks) {
    // One call, no file lookups: the listing knew the partial files.
    struct statvfs fsInfo {};
    if (::statvfs(root.c_str(), &fsInfo) != 0)
        return AssetStatus::Error(AssetErrorKind::Io,
                                  "cannot read the free space of " + root + ": " + std::strerror(errno));
    // f_bavail counts in units of f_frsize; f_bsize stands in where that reads 0.
    uint64_t block = fsInfo.f_frsize ? fsInfo.f_frsize : fsInfo.f_bsize;
    uint64_t available = static_cast<uint64_t>(fsInfo.f_bavail) * block;
    uint64_t need = SpaceNeeded(tasks, block);
    if (available < need)
        return AssetStatus::Error(AssetErrorKind::NoSpace, "not enough free disk space in " + root + ": " +
                                                               std::to_string(need) + " bytes to write, " +
                                                               std::to_string(available) + " available");
    return {};
}

void DownloaderOperation::BeginDownload() {
    if (Status() != OperationStatus::None) return;
    {
        std::lock_guard lock(early_->mutex);
        early_->begun = true;
    }
    AssetSystem::StartOperation(std::static_pointer_cast<DownloaderOperation>(shared_from_this()));
}

// The flag covers a cancel that comes before batch_ is set: Begin reads it. Afterwards the batch
// itself is told, and OnUpdate reports how it ended.
void DownloaderOperation::CancelDownload() {
    cancelled_ = true;
    if (batch_) batch_->Cancel();
}

void DownloaderOperation::Begin() {
    // Checked before the empty list, which would otherwise turn a failed listing into a success.
    if (!listing_) return Fail("download failed: " + listing_.message());
    if (cancelled_) {
        std::lock_guard lock(early_->mutex);
        // The listing thread may have started a batch that batch_ does not hold yet.
        if (early_->batch) early_->batch->Cancel();
        return Fail("download failed: the download was cancelled");
    }
    if (tasks_->empty()) {
        finishTime_ = std::chrono::steady_clock::now();
        return Succeed();
    }
    {
        std::lock_guard lock(early_->mutex);
        // That thread's space check stands, so neither the check nor the start is repeated here.
        if (early_->taken) {
            if (!early_->space) return Fail("download failed: " + early_->space.message());
            batch_ = early_->batch;
            return;
        }
    }
    if (auto space = CheckSpace(package_->CacheRoot().string(), *tasks_); !space)
        return Fail("download failed: " + space.message());
    batch_ = AssetSystem::Worker().StartBatch(tasks_, maxConcurrent_, retries_, timeout_, floor_);
}

// The reported values start at -1, so the first call reports even when both counts are 0.
void DownloaderOperation::Report() {
    if (filesDone_ == reportedFiles_ && bytesDone_ == reportedBytes_) return;
    reportedFiles_ = filesDone_;
    reportedBytes_ = bytesDone_;
    if (onDownloadProgress) onDownloadProgress(TotalDownloadCount(), filesDone_, totalBytes_, bytesDone_);
}

void DownloaderOperation::OnUpdate() {
    if (!listed_) return;
    if (!batch_) {
        Begin();
        return;
    }
    bool finished = batch_->finished();  // read first: everything before it is then visible
    for (auto& f : batch_->TakeFallbacks())
        AssetSystem::Warn("bundle " + (*tasks_)[f.index].name() + ": the delta cannot be used (" + f.why +
                          "); fetching the whole bundle");
    fallbacks_ = batch_->fallbacks();
    for (auto& o : batch_->TakeOutcomes())
        if (!o.ok && onDownloadError) onDownloadError((*tasks_)[o.index].name(), o.error);
    filesDone_ = batch_->filesDone();
    bytesDone_ = static_cast<int64_t>(batch_->bytesDone());
    // addedBytes is a running sum, so it is added to the listed total each time: 1000 listed and
    // 300 added stay 1300 in every frame.
    totalBytes_ = listedBytes_ + batch_->addedBytes();
    Report();
    if (!finished) return;
    finishTime_ = batch_->finishTime();
    if (auto status = batch_->status())
        Succeed();
    else
        Fail("download failed: " + status.message());
}

}  // namespace Assets
