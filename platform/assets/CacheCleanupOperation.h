#pragma once
// Removes cache files the active manifest does not use (ResourcePackage::RemoveUnusedCacheFiles);
// the file work runs on a helper thread, handed over through Engine::MainThread, unless the check
// made ahead (UnusedCacheCheck) found nothing to remove: it then ends as it starts. When that check
// has not ended yet, the frame that starts the clean-up waits for its own job within the slice (a
// listing of the cache folder). Main thread only.
#include <chrono>
#include <memory>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/JobHandOver.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;

class CacheCleanupOperation : public AssetOperation {
  public:
    explicit CacheCleanupOperation(std::shared_ptr<ResourcePackage> package);
    size_t RemovedFiles() const { return result_.removedFiles; }
    uint64_t RemovedBytes() const { return result_.removedBytes; }

  private:
    void FinishAtOnce() override;
    void OnStart() override;
    void OnUpdate() override;
    void WaitBriefly(std::chrono::steady_clock::time_point deadline) override;
    void Finish(CacheStore::CleanupResult result);
    std::shared_ptr<ResourcePackage> package_;
    CacheStore::CleanupResult result_;
    std::shared_ptr<JobHandOver> job_;  // until waited for once
    Engine::Lifetime lifetime_;         // last: guards the hand-over of the result
};

}  // namespace Assets
