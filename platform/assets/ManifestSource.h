#pragma once
// Finds the manifest of one version for a package, the way the manifest update and the content
// preparation need it: the active or built-in manifest when it is that version, else the cached
// file, else the resource root (within a time-out). Downloaded manifests are checked against the
// last version file for that version, opened with the package key and stored in the cache before
// they are handed out. Heavy work (reading, verifying, parsing) runs on a helper thread; Poll is
// called by the owning operation on the main thread. Keeps its package alive.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/assets/DownloadWorker.h"
#include "platform/assets/PackageManifest.h"

namespace Assets {

class ResourcePackage;

class ManifestSource {
  public:
    ManifestSource(std::shared_ptr<ResourcePackage> package, std::string version, int timeoutSeconds);
    // Advances; true once a result is there (manifest() or error()).
    bool Poll();
    std::shared_ptr<const PackageManifest> manifest() const { return manifest_; }
    const std::string& error() const { return error_; }

  private:
    void StartFetch();
    std::shared_ptr<ResourcePackage> package_;
    std::string version_;
    std::chrono::steady_clock::time_point deadline_;
    enum class Step { Start, Cached, Fetching, Verifying, Done } step_ = Step::Start;
    std::future<std::shared_ptr<const PackageManifest>> job_;
    std::shared_ptr<DownloadWorker::Fetch> fetch_;
    std::shared_ptr<const PackageManifest> manifest_;
    std::string error_;
};

}  // namespace Assets
