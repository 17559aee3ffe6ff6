#pragma once
// Removes cache files the active manifest does not use (ResourcePackage::RemoveUnusedCacheFiles);
// the file work runs on a helper thread, handed over through Engine::MainThread, unless the check
// made ahead (UnusedCacheCheck) found nothing to remove: it then ends as it starts. Main thread only.
#include <memory>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/CacheStore.h"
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
    void Finish(CacheStore::CleanupResult result);
    std::shared_ptr<ResourcePackage> package_;
    CacheStore::CleanupResult result_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the result
};

}  // namespace Assets
