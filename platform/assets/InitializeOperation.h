#pragma once
// Starts a package in its play mode (ResourcePackage::Initialize). Reading and checking the
// built-in and cached manifests runs on a helper thread, handed over through Engine::MainThread.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/CacheLock.h"
#include "platform/assets/InitializeParameters.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/UpdatePrefetch.h"

namespace Assets {

class ResourcePackage;

class InitializeOperation : public AssetOperation {
  public:
    InitializeOperation(std::shared_ptr<ResourcePackage> package,
                        std::shared_ptr<const InitializeParameters> params);

  private:
    struct Loaded {
        std::shared_ptr<const PackageManifest> builtin, cached, simulated;
        std::filesystem::path simulateAssetsRoot;
        uint64_t builtinPublication = 0;
        std::vector<std::string> warnings;
        std::shared_ptr<UpdatePrefetch> prefetch;  // host mode: the update work started ahead
        std::shared_ptr<CacheLock> lock;           // host mode: this process's hold on the cache
    };
    void OnStart() override;
    void OnUpdate() override;
    void Finish(JobOutcome<Loaded> r);
    std::shared_ptr<ResourcePackage> package_;
    std::shared_ptr<const InitializeParameters> params_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of what was read
};

}  // namespace Assets
