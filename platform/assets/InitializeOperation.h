#pragma once
// Starts a package in its play mode (ResourcePackage::Initialize). Reading and checking the
// built-in and cached manifests runs on a helper thread, handed over through Engine::MainThread; the
// frame that starts it waits for it within its slice (it usually takes a few milliseconds), unless
// the cache was found in use by another process. Main thread only.
#include <atomic>
#include <chrono>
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
    void WaitBriefly(std::chrono::steady_clock::time_point deadline) override;
    void Finish(JobOutcome<Loaded> r);
    std::shared_ptr<ResourcePackage> package_;
    std::shared_ptr<const InitializeParameters> params_;
    std::shared_ptr<JobHandOver> job_;  // until waited for once
    // Set by the helper thread before it reports the wait for another process's cache: that report
    // goes through the frame's queue, so the outcome must not overtake it.
    std::shared_ptr<std::atomic<bool>> waitedForCache_ = std::make_shared<std::atomic<bool>>(false);
    Engine::Lifetime lifetime_;  // last: guards the hand-over of what was read
};

}  // namespace Assets
