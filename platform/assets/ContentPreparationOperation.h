#pragma once
// Readies the manifest of one version (ResourcePackage::PrepareContent) so that downloaders can be
// made for it; the active version stays as it is. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/ManifestSource.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;
class DownloaderOperation;

class ContentPreparationOperation : public AssetOperation {
  public:
    ContentPreparationOperation(std::shared_ptr<ResourcePackage> package, std::string version,
                                int timeoutSeconds);

    // A downloader for what the prepared version still lacks for these tags; one that fails at
    // once when the preparation did not succeed.
    std::shared_ptr<DownloaderOperation> CreateDownloader(const std::vector<std::string>& tags,
                                                          int maxConcurrent, int failedTryAgain,
                                                          int timeoutSeconds = 60);
    std::shared_ptr<DownloaderOperation> CreateDownloaderForAll(int maxConcurrent, int failedTryAgain,
                                                                int timeoutSeconds = 60);
    std::shared_ptr<const PackageManifest> Manifest() const { return manifest_; }

  private:
    void OnStart() override;
    void OnUpdate() override;
    std::shared_ptr<ResourcePackage> package_;
    std::string version_;
    int timeout_;
    std::shared_ptr<const PackageManifest> manifest_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the manifest
};

}  // namespace Assets
