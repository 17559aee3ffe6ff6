#pragma once
// Makes a version the package's active one (ResourcePackage::UpdateManifest). The active
// manifest changes only when the new one has been fetched and checked; on failure the package and
// its cache stay as they were. Finding, checking and storing the manifest and saving it as the
// active version run on a helper thread (ManifestSource). Main thread only.
#include <memory>
#include <string>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/ManifestSource.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;

class ManifestUpdateOperation : public AssetOperation {
  public:
    ManifestUpdateOperation(std::shared_ptr<ResourcePackage> package, std::string version, bool saveAsActive,
                            int timeoutSeconds);

  private:
    void OnStart() override;
    void OnUpdate() override;
    std::shared_ptr<ResourcePackage> package_;
    std::string version_;
    bool save_;
    int timeout_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the manifest
};

}  // namespace Assets
