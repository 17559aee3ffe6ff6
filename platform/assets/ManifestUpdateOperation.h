#pragma once
// Makes a version the package's active one (ResourcePackage::UpdateManifest). The active
// manifest changes only when the new one has been fetched and checked; on failure the package and
// its cache stay as they were. Saving it as the active version runs on a helper thread. Main
// thread only.
#include <memory>
#include <optional>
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
    std::optional<ManifestSource> source_;
    bool saving_ = false;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the save
};

}  // namespace Assets
