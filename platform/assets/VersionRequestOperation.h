#pragma once
// Asks for the version a package can update to (ResourcePackage::RequestVersion). In host mode it
// fetches and checks the signed version file of the resource root (on a helper thread), refusing
// one whose publication number is below the highest this device has accepted (the manifest update
// that takes a version into use records its number). A version file the package fetched ahead
// (UpdatePrefetch) answers instead when it is fresh: at once when it is in, else when it arrives.
// The frame that sends its own fetch waits for the answer within its slice (a round trip to a near
// server), so a quick answer costs the waiting routine no frame. Main thread only.
#include <chrono>
#include <memory>
#include <string>

#include "platform/assets/AssetOperation.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/JobHandOver.h"
#include "platform/assets/UpdatePrefetch.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class ResourcePackage;

class VersionRequestOperation : public AssetOperation {
  public:
    VersionRequestOperation(std::shared_ptr<ResourcePackage> package, bool appendTimeStamp,
                            int timeoutSeconds);
    // The answered version once the operation succeeded.
    const std::string& PackageVersion() const { return version_; }

  private:
    void FinishAtOnce() override;
    void OnStart() override;
    void OnUpdate() override;
    void WaitBriefly(std::chrono::steady_clock::time_point deadline) override;
    void PollAhead();
    void Take(const VersionFile& file);
    void FetchItself();
    std::shared_ptr<ResourcePackage> package_;
    bool stamp_;
    int timeout_;
    std::string version_;
    std::shared_ptr<UpdatePrefetch> ahead_;  // claimed: its answer is this request's
    std::shared_ptr<JobHandOver> fetch_;     // its own fetch, until waited for once
    bool waitedBriefly_ = false;
    std::chrono::steady_clock::time_point deadline_;
    Engine::Lifetime lifetime_;  // last: guards the hand-over of the check
};

}  // namespace Assets
