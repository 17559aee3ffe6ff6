/*
 * Runs one cache clean-up as an operation: it ends at once when nothing is unused, otherwise a
 * background job calls CacheStore::RemoveUnused and its callback settles the operation. The
 * callback fails when the job brought no result, else passes it to Finish, which keeps the counts
 * and joins the errors into one message.
 */
#include "platform/assets/CacheCleanupOperation.h"

#include <utility>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

CacheCleanupOperation::CacheCleanupOperation(std::shared_ptr<ResourcePackage> package)
    : package_(std::move(package)) {}

void CacheCleanupOperation::FinishAtOnce() {
    // Found ahead: nothing to remove, so no helper thread and no frame to wait for its answer.
    if (package_->Ready() && package_->NothingUnusedInCache()) Succeed();
}

void CacheCleanupOperation::OnStart() {
    auto& pkg = *package_;
    if (auto ready = pkg.Ready(); !ready) return Fail("cache clean-up failed: " + ready.message());
    // Without an active manifest there is nothing to measure "unused" against: keep everything.
    if (pkg.Mode() != PlayMode::Host || !pkg.ActiveManifest()) return Succeed();
    // The job gets its own hold on the manifest and a copy of the CacheStore, so the helper thread
    // works without touching the package. Cache() is dereferenced only after the Host check above.
    auto manifest = pkg.ActiveManifest();
    CacheStore cache = *pkg.Cache();
    job_ = BackgroundJob::Run<CacheStore::CleanupResult>(
        lifetime_.guard(), [manifest, cache] { return cache.RemoveUnused(*manifest); },
        [this](JobOutcome<CacheStore::CleanupResult> r) {
            if (!r.value) return Fail("cache clean-up failed: " + r.error);
            Finish(std::move(*r.value));
        });
}

void CacheCleanupOperation::OnUpdate() {}

void CacheCleanupOperation::WaitBriefly(std::chrono::steady_clock::time_point deadline) {
    // Emptying job_ first makes this a one-time wait: a second call finds null and returns without
    // blocking.
    auto job = std::exchange(job_, nullptr);
    if (job && job->WaitUntil(deadline)) job->Deliver();
}

void CacheCleanupOperation::Finish(CacheStore::CleanupResult result) {
    // Stored before the error check, so the counts can be read even when some files could not be
    // removed.
    result_ = std::move(result);
    if (result_.removedFiles)
        AssetSystem::Info("package " + package_->Name() + ": removed " +
                          std::to_string(result_.removedFiles) + " unused cache files (" +
                          std::to_string(result_.removedBytes) + " bytes)");
    if (!result_.errors.empty()) {
        std::string all;
        for (auto& e : result_.errors) all += (all.empty() ? "" : "; ") + e;
        return Fail("cache clean-up failed: " + all);
    }
    Succeed();
}

}  // namespace Assets
