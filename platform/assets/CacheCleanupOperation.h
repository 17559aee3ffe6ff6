#pragma once
// Removes cache files the active manifest does not use (ResourcePackage::RemoveUnusedCacheFiles);
// the file work runs on a helper thread. Main thread only.
#include <future>
#include <memory>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/CacheStore.h"

namespace Assets {

class ResourcePackage;

class CacheCleanupOperation : public AssetOperation {
  public:
    explicit CacheCleanupOperation(std::shared_ptr<ResourcePackage> package);
    size_t RemovedFiles() const { return result_.removedFiles; }
    uint64_t RemovedBytes() const { return result_.removedBytes; }

  private:
    void OnStart() override;
    void OnUpdate() override;
    std::shared_ptr<ResourcePackage> package_;
    std::future<CacheStore::CleanupResult> job_;
    CacheStore::CleanupResult result_;
};

}  // namespace Assets
