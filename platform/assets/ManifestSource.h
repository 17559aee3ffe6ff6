#pragma once
// Finds the manifest of one version for a package, the way the manifest update and the content
// preparation need it: the active or built-in manifest when it is that version, else the cached
// file, else the resource root (within a time-out). Downloaded manifests are checked against the
// last version file for that version (and fetched no larger than it says), opened with the package
// key and stored in the cache before they are handed out; on request the version is then saved as
// the active one, with its publication number. All of that runs as one job on a helper thread, so
// the whole search costs the main thread one hand-over (Engine::MainThread). Started by its
// operation on the main thread; `done` runs there, unless the guard's owner has died.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/CacheStore.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class DownloadWorker;
class ResourcePackage;

class ManifestSource {
  public:
    struct Result {
        std::shared_ptr<const PackageManifest> manifest;  // null on failure
        std::string error;
        std::vector<std::string> warnings;  // for the log: a cached file or a delta that was ignored
        bool viaDelta = false;              // the manifest came as a delta against `base`
    };
    using Done = std::function<void(Result)>;

    // What the search needs, as plain values that a helper thread may own.
    struct Search {
        std::shared_ptr<DownloadWorker> worker;
        std::vector<std::string> urls;  // of the manifest file on the resource root
        CacheStore cache;
        Ed25519::PublicKey key{};
        std::string name, version;
        std::optional<VersionFile> offered;              // checked against when it names `version`
        std::shared_ptr<const PackageManifest> atHand;   // the active or built-in one of `version`
        std::shared_ptr<const PackageManifest> base;     // what a delta may start from: the one in use
        std::chrono::steady_clock::time_point deadline;  // of the download
    };
    // Whether a manifest of `offered`'s version that the device holds (the built-in package's, the
    // active one, a cached file) serves as it is: not when the root offers that version in format 3
    // and the one held is older, as it knows no compressed forms and no deltas, and every bundle it
    // lists would travel as stored. Such a one is fetched once in its format-3 form instead. Nor
    // when the root published that version again with other content (its version file names
    // another manifest than the one held was taken under: PackageManifest::publishedAs), as a
    // device that kept it would never see what was published; a manifest held without that mark
    // (cached by an older build) is kept as before.
    static bool Serves(const PackageManifest& held, const std::optional<VersionFile>& offered);
    // Largest manifest taken from a resource root whose version file does not give the size.
    static constexpr size_t kMaxManifestBytes = size_t(1) << 30;
    // The manifest found at hand, in the cache or on the resource root (then stored in the cache).
    // Helper threads only: it reads, fetches and syncs files.
    static Result Find(const Search& search);
    // How many manifest deltas this process fetched or tried and did not use (a damaged or wrong
    // delta, a base whose body is not the one the delta was made from, a failed fetch): each time
    // the compressed or plain manifest was fetched instead. Any thread.
    static uint64_t DeltaFallbacks();

    // saveAsActive: record the version as the active one (host mode) once its manifest is stored.
    // `done` may run before Start returns (the manifest was at hand).
    static void Start(const std::shared_ptr<ResourcePackage>& package, const std::string& version,
                      int timeoutSeconds, bool saveAsActive, Engine::LifetimeGuard guard, Done done);
};

}  // namespace Assets
