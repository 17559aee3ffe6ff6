#pragma once
// One resource package: its play mode, its active manifest, and the operations the patch pipeline
// awaits (initialise, version request, manifest update, downloaders, content preparation, cache
// clean-up) plus synchronous raw-file loading. Created and owned by AssetSystem (shared_ptr);
// operations keep their package alive while they run. Main thread only.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetStatus.h"
#include "platform/assets/CacheLock.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/InitializeParameters.h"
#include "platform/assets/ManifestSource.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/PublicationRecord.h"
#include "platform/assets/RawFileHandle.h"
#include "platform/assets/UnusedCacheCheck.h"
#include "platform/assets/UpdatePrefetch.h"
#include "platform/assets/VerifiedBundles.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class InitializeOperation;
class VersionRequestOperation;
class ManifestUpdateOperation;
class DownloaderOperation;
class ContentPreparationOperation;
class CacheCleanupOperation;

class ResourcePackage : public std::enable_shared_from_this<ResourcePackage> {
  public:
    explicit ResourcePackage(std::string name);

    const std::string& Name() const { return name_; }
    // The mode given to Initialize (EditorSimulate before that).
    PlayMode Mode() const { return mode_; }
    bool IsInitialized() const { return initialized_; }
    // The version in use now: the last manifest update's, else the cached active one, else the
    // built-in one; empty when the package has none.
    std::string ActiveVersion() const { return active_ ? active_->version : std::string(); }
    std::shared_ptr<const PackageManifest> ActiveManifest() const { return active_; }

    // Starts the package in the parameters' play mode: reads the built-in package, the cached
    // active manifest (host), or the simulation manifest. Fails on bad parameters, a bad key, or
    // (offline) a missing or badly signed built-in package.
    std::shared_ptr<InitializeOperation> Initialize(std::shared_ptr<const InitializeParameters> parameters);
    // Asks the resource root which version it offers (host); the built-in or simulated version
    // otherwise. appendTimeStamp adds "?t=<ms>" so that no cache on the way answers.
    std::shared_ptr<VersionRequestOperation> RequestVersion(bool appendTimeStamp = true,
                                                            int timeoutSeconds = 60);
    // Whether the update work fetched ahead (HostModeOptions::prefetchUpdates) has ended, done or
    // failed; true when there is none.
    bool IsFetchAheadSettled() const { return !prefetch_ || prefetch_->Settled(); }
    // Makes `version` the active version: its manifest comes from the cache, or else from the
    // resource root, and is checked (signature, package, version) before it is used.
    // saveAsActive records it as the cached active version for the next start.
    std::shared_ptr<ManifestUpdateOperation> UpdateManifest(const std::string& version,
                                                            bool saveAsActive = true,
                                                            int timeoutSeconds = 60);
    // A downloader for the active version's bundles that carry one of `tags` (plus untagged ones)
    // and are neither cached nor built in. What is missing is listed on a helper thread: await the
    // downloader's Listed() before reading its counts. It starts with BeginDownload().
    std::shared_ptr<DownloaderOperation> CreateDownloader(const std::vector<std::string>& tags,
                                                          int maxConcurrent, int failedTryAgain,
                                                          int timeoutSeconds = 60);
    // What a downloader for `tags` would fetch, answered now on the calling thread with one file
    // check per bundle: for the few bundles of one content pack (a game asking whether a pack is
    // complete). Whole-patch lists go through CreateDownloader, which lists in the background.
    // The bytes are those that would travel, in the forms a downloader would choose now (a delta
    // against a cached version, the compressed form, or as stored). The built-in file query is
    // asked on this thread (IQueryServices); what it throws passes on.
    struct MissingCount {
        int files = 0;
        int64_t bytes = 0;
    };
    MissingCount CountMissingNow(const std::vector<std::string>& tags) const;
    // The same for every bundle of the active version.
    std::shared_ptr<DownloaderOperation> CreateDownloaderForAll(int maxConcurrent, int failedTryAgain,
                                                                int timeoutSeconds = 60);
    // Makes the manifest of `version` ready (cache, built-in, or the resource root within the
    // time-out) without changing the active version; its CreateDownloader counts and fetches what
    // that version still lacks. Pass ActiveVersion() for the content in use now.
    std::shared_ptr<ContentPreparationOperation> PrepareContent(const std::string& version,
                                                                int timeoutSeconds = 60);
    // Removes the cached bundles, partial downloads and manifests that the active manifest does not
    // use. When the check made as the manifest was taken into use (UnusedCacheCheck) found nothing to
    // remove, it succeeds in this call.
    std::shared_ptr<CacheCleanupOperation> RemoveUnusedCacheFiles();

    // The bytes of the asset at `location`, read from the cache, the built-in package or the
    // authoring folder: the bundle is checked against the manifest's size and SHA-256 and
    // unscrambled through the decryption service, then the asset's bytes are checked against the
    // manifest's SHA-256 for the asset. Throws AssetError with the reason when it cannot.
    // Each bundle file is read and checked whole once per run (per file identity, VerifiedBundles);
    // later loads from it read only their asset's bytes, which are still checked against the
    // asset's SHA-256, and a file that fails that check is checked whole again.
    RawFileHandle ReadRawFile(const std::string& location);
    // How many times ReadRawFile read and checked a bundle file whole in this run.
    size_t WholeBundleReads() const { return wholeBundleReads_; }

    // Where the package's files are (empty when the mode has none).
    std::filesystem::path BuiltinPackageRoot() const { return builtinPkg_; }
    std::filesystem::path CacheRoot() const { return cache_ ? cache_->root() : std::filesystem::path(); }
    // Whether the initialisation waits for another process that holds the cache (see CacheLock).
    bool IsWaitingForCache() const { return waitingForCache_; }
    // Lets go of the cache lock (AssetSystem::Shutdown); the package must not write the cache after.
    void ReleaseCache() { cacheLock_.reset(); }

    // What the layer's operations ask of their package (main thread, as everything here).

    // Success, or NotReady with the reason when the package cannot serve yet.
    AssetStatus Ready() const;
    bool IsInitializing() const { return initializing_; }
    // The parameters given to Initialize once it succeeded (null before); their host options when
    // the mode is host (else null).
    const InitializeParameters* Parameters() const { return params_.get(); }
    const HostModeOptions* Host() const { return dynamic_cast<const HostModeOptions*>(params_.get()); }
    const Ed25519::PublicKey& Key() const { return key_; }
    // The cache (host mode, from the start of the initialisation), else null.
    const CacheStore* Cache() const { return cache_ ? &*cache_ : nullptr; }
    std::shared_ptr<const PackageManifest> BuiltinManifest() const { return builtin_; }
    // The package's manifest search for `version` (ManifestSource), of the cache, resource root,
    // active and built-in manifests.
    ManifestSource::Search ManifestSearch(const std::string& version, int timeoutSeconds) const;

    // The initialisation in its three steps: Begin (the key, where the built-in package and the
    // cache are, the cache's publication rule), then Complete with what was read or Abandon on failure.
    // MarkWaitingForCache while another process holds the cache.
    struct Initialized {
        std::shared_ptr<const InitializeParameters> params;
        std::shared_ptr<const PackageManifest> builtin, cached, simulated;
        std::filesystem::path simulateAssetsRoot;
        std::shared_ptr<UpdatePrefetch> prefetch;
        std::shared_ptr<CacheLock> lock;
    };
    void BeginInitialize(const Ed25519::PublicKey& key, const std::filesystem::path& builtinPkg,
                         std::optional<CacheStore> cache, std::shared_ptr<PublicationRecord> publications);
    void MarkWaitingForCache() { waitingForCache_ = true; }
    void AbandonInitialize();
    void CompleteInitialize(Initialized s);

    // The manifest in use from now on, and whether active.version names it: the two always change
    // together.
    void Activate(std::shared_ptr<const PackageManifest> manifest, bool saved);
    // Whether the check started when the active manifest was taken into use found that the cache
    // holds nothing it does not use (and nothing has been started since that may write such files).
    bool NothingUnusedInCache() const { return unusedCheck_ && unusedCheck_->FoundNothingFor(active_.get()); }
    // The check itself, if one is valid (tests).
    const std::shared_ptr<UnusedCacheCheck>& UnusedCheck() const { return unusedCheck_; }
    // The last version file the resource root answered (a version request's), if any.
    const std::optional<VersionFile>& Offered() const { return offered_; }
    void Offer(const VersionFile& file) { offered_ = file; }
    // The update work fetched ahead, if any; a version request that started it anew replaces it.
    const std::shared_ptr<UpdatePrefetch>& FetchAhead() const { return prefetch_; }
    void ReplaceFetchAhead(std::shared_ptr<UpdatePrefetch> p) { prefetch_ = std::move(p); }
    // The publication rule of the cache (host mode, from the start of the initialisation; else
    // null): versions files older than its highest number are refused.
    const std::shared_ptr<PublicationRecord>& Publications() const { return publications_; }
    // Accepts the publication number of a version file taken into use (see PublicationRecord),
    // committing `staged` as the record when it is the highest; in modes without a cache it does
    // nothing. Throws std::runtime_error when the commit fails.
    bool AcceptPublication(uint64_t n, const std::filesystem::path& staged);

    // The resource root addresses of `relative` (host mode; else none).
    std::vector<std::string> HostUrls(const std::string& relative) const;
    // The resource root addresses of host options, each ending in '/', without repeats.
    static std::vector<std::string> HostBases(const HostModeOptions& host);
    // What a prefetch started now works from (host mode; the cache and key are set).
    UpdatePrefetch::Inputs PrefetchInputs(const HostModeOptions& host) const;
    // A downloader for manifest m (the active one, or a prepared version's): of `tags`, or of every
    // bundle when null.
    std::shared_ptr<DownloaderOperation> MakeDownloader(std::shared_ptr<const PackageManifest> m,
                                                        const std::vector<std::string>* tags,
                                                        int maxConcurrent, int retries, int timeoutSeconds);

  private:
    // Where bundle b is on this device: the cache, else the built-in package.
    AssetStatus LocateBundle(const PackageManifest::Bundle& b, std::string& pathOut) const;
    // Whether the file at path is bundle b as the manifest lists it (size, and the SHA-256 that
    // `digest` gives for its first b.size bytes); a damaged cache file is removed, a damaged built-in
    // one set aside for the run (damagedBuiltins_).
    AssetStatus CheckBundleFile(const PackageManifest::Bundle& b, const std::string& path,
                                std::future<Engine::Sha256::Digest>& digest) const;
    // How much of a bundle's content is read first for its table.
    static constexpr uint64_t kTableHeadBytes = 64 * 1024;

    std::string name_;
    PlayMode mode_ = PlayMode::EditorSimulate;
    bool initialized_ = false;
    bool initializing_ = false;
    std::shared_ptr<const InitializeParameters> params_;
    Ed25519::PublicKey key_{};
    std::filesystem::path builtinPkg_;
    std::string builtinText_;
    std::optional<CacheStore> cache_;
    std::shared_ptr<const PackageManifest> builtin_;
    std::shared_ptr<const PackageManifest> active_;
    std::optional<VersionFile> offered_;               // the last version file the resource root answered
    std::filesystem::path simulateAssetsRoot_;         // editor simulation: where the assets are
    std::shared_ptr<UpdatePrefetch> prefetch_;         // the update work done ahead (host mode), if any
    std::shared_ptr<PublicationRecord> publications_;  // host mode: the publication rule
    bool activeSaved_ = false;                         // active.version names active_
    std::shared_ptr<CacheLock> cacheLock_;             // host mode: held from initialisation to shutdown
    bool waitingForCache_ = false;
    std::shared_ptr<UnusedCacheCheck> unusedCheck_;  // of active_, while no other manifest's files may come
    VerifiedBundles verified_;  // the bundle files ReadRawFile has checked whole in this run
    // The built-in bundle files (paths below the built-in package) found damaged in this run: the
    // application's copy cannot be removed, so the listings count them as missing and the bundle is
    // downloaded into the cache, where it is read from then on. Replaced, never changed, on the main
    // thread; listings on helper threads hold the set they were given.
    mutable std::shared_ptr<const std::unordered_set<std::string>> damagedBuiltins_;
    size_t wholeBundleReads_ = 0;
};

}  // namespace Assets
