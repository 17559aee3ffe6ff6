#pragma once
// Makes a version the package's active one (ResourcePackage::UpdateManifest). The active
// manifest changes only when the new one has been fetched and checked; on failure the package and
// its cache stay as they were. Finding, checking and storing the manifest and saving it as the
// active version run on a helper thread (ManifestSource). When the package fetched that manifest
// ahead for the version file it last took (UpdatePrefetch), the operation takes it instead and
// saves the active version by committing the staged file (one rename here; the folder sync and the
// publication record follow on a helper thread): at once when it is in, else when it arrives.
// Main thread only.
#include <chrono>
#include <memory>
#include <string>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/ManifestSource.h"
#include "platform/assets/UpdatePrefetch.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;

class ManifestUpdateOperation : public AssetOperation {
  public:
    ManifestUpdateOperation(std::shared_ptr<ResourcePackage> package, std::string version, bool saveAsActive,
                            int timeoutSeconds);

  private:
    void FinishAtOnce() override;
    void OnStart() override;
    void OnUpdate() override;
    void WaitBriefly(std::chrono::steady_clock::time_point deadline) override;
    bool Claim();
    void PollAhead();
    // False when the staged file could not be committed (nothing changed then).
    bool Take(UpdatePrefetch::ManifestAhead ahead);
    void SearchItself();
    std::shared_ptr<ResourcePackage> package_;
    std::string version_;
    bool save_;
    int timeout_;
    std::shared_ptr<UpdatePrefetch> ahead_;  // claimed: its manifest is this update's
    bool waitedBriefly_ = false;
    std::chrono::steady_clock::time_point deadline_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the manifest
};

}  // namespace Assets
