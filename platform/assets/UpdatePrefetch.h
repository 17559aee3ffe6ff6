#pragma once
// The update work a host-mode package does ahead of its callers. Once the package has started (and
// again once a version request has fetched a version file itself), a helper thread fetches and
// checks the version file the resource root offers, then finds, checks and stores the manifest of
// that version and stages its saving as the active version (a synced hidden file). The version
// request and the manifest update that follow, as the patch pipeline runs them, then take the
// results instead of doing the same work again, and finish in the call that starts them when the
// results are in, without waiting a frame for a hand-over. Nothing here changes what the device
// uses: the active version changes only when a manifest update commits the staged file (one rename,
// on the main thread), and a staged file that nobody commits is removed.
//
// A version file fetched after initialisation serves one version request started within the
// freshness window of its fetch; later ones ask the resource root again. The manifest fetched
// after a version file serves the manifest update of exactly that version file.
//
// Shared by the package (main thread) and the helper thread; every member is behind the mutex.
// Claim*/Poll*/Watch run on the main thread.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/CacheStore.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/PublicationRecord.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Lifetime.h"

namespace Assets {

class DownloadWorker;

class UpdatePrefetch {
  public:
    // The time-out of the fetches made ahead.
    static constexpr int kTimeoutSeconds = 60;

    struct Inputs {
        std::shared_ptr<DownloadWorker> worker;
        std::vector<std::string> hosts;  // resource root addresses, each ending in '/'
        CacheStore cache;
        Ed25519::PublicKey key{};
        std::string name;
        // The package's publication rule: version files below its highest number are refused.
        std::shared_ptr<PublicationRecord> publications;
        std::shared_ptr<const PackageManifest> active;   // in use now (may be null)
        bool activeSaved = false;                        // active.version names `active`
        std::shared_ptr<const PackageManifest> builtin;  // shipped with the application (may be null)
        // A version file fetched ahead is not given to a version request started later than this
        // after its fetch began (HostModeOptions::prefetchFreshSeconds).
        double freshSeconds = 0;
    };

    // Fetches the version file of `name` from the resource roots `hosts` (each ending in '/',
    // tried in turn, with a "?t=<ms>" stamp when asked) and checks its signature and that its
    // publication is not below the highest that `publications` accepted. Throws AssetError.
    // Helper threads only.
    static VersionFile FetchVersionFile(DownloadWorker& worker, const std::vector<std::string>& hosts,
                                        bool stamp, int timeoutSeconds, const Ed25519::PublicKey& key,
                                        const std::string& name, const PublicationRecord& publications);

    // Starts the helper thread (from any thread). With `known`, the version file is that one (a
    // version request fetched it) and only its manifest is fetched ahead.
    static std::shared_ptr<UpdatePrefetch> Start(Inputs inputs,
                                                 std::optional<VersionFile> known = std::nullopt);
    // Removes the staged files that no manifest update took.
    ~UpdatePrefetch();
    UpdatePrefetch(const UpdatePrefetch&) = delete;
    UpdatePrefetch& operator=(const UpdatePrefetch&) = delete;

    enum class Answer { Pending, Taken, None };  // None: do the work yourself

    // Version request: ClaimVersion once (false when the fetch ahead is stale, failed or already
    // claimed), then PollVersion until it answers Taken (with the file) or None (the fetch failed).
    bool ClaimVersion();
    Answer PollVersion(VersionFile& out);

    struct ManifestAhead {
        std::shared_ptr<const PackageManifest> manifest;
        std::vector<std::string> warnings;  // for the log
        std::filesystem::path staged;       // to commit as active.version; empty when it names it already
        std::filesystem::path stagedPublication;  // to commit as publication; empty when not higher
        uint64_t publication = 0;                 // of the version file
        // Removes the staged files still named here (those nobody committed) and forgets them.
        void DiscardStaged();
    };
    // Manifest update of `offered` (the package's last version file): ClaimManifest once (false
    // unless this prefetch fetched ahead for exactly that file), then PollManifest. A taken staged
    // file is the caller's to commit or discard.
    bool ClaimManifest(const VersionFile& offered);
    Answer PollManifest(ManifestAhead& out);

    // Whether every part has ended (done or failed): the requests that take it now finish at once
    // or do the work themselves. Any thread.
    bool Settled();

    // Runs `wake` on the main thread (a later frame, through Engine::MainThread) once that part of
    // the work has ended, unless the guard's owner has died; posted at once when it has already.
    enum class Part { Version, Manifest };
    void Watch(Part part, Engine::LifetimeGuard guard, std::function<void()> wake);
    // Waits until that part of the work has ended or `deadline` passed (a bounded wait on a
    // condition); true when it has ended. For a caller that may spend what is left of its frame's
    // slice rather than a frame on a short wait. Any thread.
    bool WaitFor(Part part, std::chrono::steady_clock::time_point deadline);

  private:
    enum class Stage { Running, Ready, Failed };
    explicit UpdatePrefetch(Inputs inputs) : in_(std::move(inputs)) {}
    void Run(std::optional<VersionFile> known);
    // With the mutex held.
    Stage StageOf(Part part) const { return part == Part::Version ? versionStage_ : manifestStage_; }
    void Notify();  // helper thread, mutex not held: wakes the watchers of parts that ended

    const Inputs in_;
    std::mutex mutex_;
    std::condition_variable ended_;  // a part's stage left Running
    std::chrono::steady_clock::time_point started_;
    Stage versionStage_ = Stage::Running;
    Stage manifestStage_ = Stage::Running;
    std::optional<VersionFile> version_;
    ManifestAhead manifest_;
    bool versionClaimed_ = false;
    bool manifestClaimed_ = false;
    struct Watcher {
        Part part;
        Engine::LifetimeGuard guard;
        std::function<void()> wake;
    };
    std::vector<Watcher> watchers_;
};

}  // namespace Assets
