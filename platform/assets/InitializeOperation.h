#pragma once
// Starts a package in its play mode (ResourcePackage::Initialize). Reading and checking the
// built-in and cached manifests runs on a helper thread. Main thread only.
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/InitializeParameters.h"
#include "platform/assets/PackageManifest.h"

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
    };
    void OnStart() override;
    void OnUpdate() override;
    std::shared_ptr<ResourcePackage> package_;
    std::shared_ptr<const InitializeParameters> params_;
    std::future<Loaded> job_;
};

}  // namespace Assets
