/*
 * Fetches the version file and then its manifest on a helper thread, before anyone asks for them.
 * Run moves each of the two parts from Running to Ready or Failed under the mutex and calls
 * Notify, which wakes blocked waiters and posts the callbacks left with Watch. A consumer first
 * claims a part, then polls it until it is taken or has failed; the manifest can be claimed only
 * after the version. Files staged along the way belong to this object until PollManifest hands
 * them over.
 */
#include "platform/assets/UpdatePrefetch.h"

#include <algorithm>

#include "platform/assets/AssetError.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/HelperThreads.h"
#include "platform/assets/ManifestSource.h"
#include "platform/engine/MainThread.h"

namespace Assets {

std::shared_ptr<UpdatePrefetch> UpdatePrefetch::Start(Inputs inputs, std::optional<VersionFile> known) {
    std::shared_ptr<UpdatePrefetch> p(new UpdatePrefetch(std::move(inputs)));
    p->started_ = std::chrono::steady_clock::now();
    // Set before the thread starts, so no lock is needed. Marking the version as claimed makes
    // ClaimVersion refuse it and lets ClaimManifest go ahead.
    if (known) {
        p->version_ = known;
        p->versionStage_ = Stage::Ready;
        p->versionClaimed_ = true;  // its version request has it already
    }
    // The thread shares the state: a package that drops it early only loses the answers.
    HelperThreads::Start([p, known = std::move(known)]() mutable { p->Run(std::move(known)); });
    return p;
}

// Removes staged files that nobody took; after PollManifest has handed them over there is nothing
// left to discard.
UpdatePrefetch::~UpdatePrefetch() {
    manifest_.DiscardStaged();
}

void UpdatePrefetch::ManifestAhead::DiscardStaged() {
    for (auto* file : {&staged, &stagedPublication}) {
        if (!file->empty()) CacheStore::DiscardStaged(*file);
        // Cleared so that a second call does not discard the same file again.
        file->clear();
    }
}

VersionFile UpdatePrefetch::FetchVersionFile(DownloadWorker& worker, const std::vector<std::string>& hosts,
                                             bool stamp, int timeoutSeconds, const Ed25519::PublicKey& key,
                                             const std::string& name, const PublicationRecord& publications) {
    std::vector<std::string> urls;
    std::string suffix;
    // The milliseconds change the address from one request to the next, so a cache keyed by the
    // full address does not answer with an earlier file.
    if (stamp)
        suffix = "?t=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    for (auto& h : hosts) urls.push_back(h + VersionFile::FileName(name) + suffix);
    auto fetch = worker.StartFetch(urls, timeoutSeconds, 64 * 1024);
    // Blocks the calling thread until the fetch has ended.
    fetch->Wait();
    if (!fetch->ok()) throw AssetError(fetch->error());
    auto vf = VersionFile::Open(fetch->body(), key, name);
    // An older version file, however well signed, would move the device back to older content:
    // only a new publication (of whatever content) is taken.
    uint64_t highest = publications.Highest();
    // The same publication passes: with 7 as the highest accepted, 6 throws while 7 and 8 are
    // returned.
    if (vf.publication < highest)
        throw AssetError("version file of " + name + " has publication " + std::to_string(vf.publication) +
                         ", older than publication " + std::to_string(highest) +
                         " that this device has accepted");
    return vf;
}

void UpdatePrefetch::Run(std::optional<VersionFile> known) {
    const auto& in = in_;
    std::optional<VersionFile> vf = std::move(known);
    if (!vf) {
        try {
            vf = FetchVersionFile(*in.worker, in.hosts, true, kTimeoutSeconds, in.key, in.name,
                                  *in.publications);
        } catch (const std::exception&) {
            // The version request asks again and reports what it finds.
        }
        {
            // Both stages change under one lock. Without a version file there is no manifest to
            // look for, and a part left Running would keep its watchers waiting for good.
            std::lock_guard lock(mutex_);
            version_ = vf;
            versionStage_ = vf ? Stage::Ready : Stage::Failed;
            if (!vf) manifestStage_ = Stage::Failed;
        }
        // Announced before the manifest work starts, so whoever wants only the version need not
        // wait for it. Notify takes the mutex itself, so it must be free here.
        Notify();
        if (!vf) return;
    }

    // Filled without the lock, as only this thread sees it until it is moved into `manifest_`.
    ManifestAhead ahead;
    ahead.publication = vf->publication;
    bool ok = false;
    try {
        if (in.active && in.active->version == vf->version && ManifestSource::Serves(*in.active, vf)) {
            ahead.manifest = in.active;
            // The active manifest already serves this version, so no search is needed; its version
            // is staged only if it has not been saved yet.
            if (!in.activeSaved) ahead.staged = in.cache.StageActiveVersion(vf->version);
        } else {
            ManifestSource::Search s{
                .worker = in.worker,
                .urls = {},
                .cache = in.cache,
                .key = in.key,
                .name = in.name,
                .version = vf->version,
                .offered = vf,
                .atHand = nullptr,
                .base = in.active ? in.active : in.builtin,
                .deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds)};
            // The built-in manifest is offered as being at hand only when it is of the wanted
            // version and serves this version file.
            if (in.builtin && in.builtin->version == vf->version && ManifestSource::Serves(*in.builtin, vf))
                s.atHand = in.builtin;
            for (auto& h : in.hosts)
                s.urls.push_back(h + VersionFile::ManifestFileName(in.name, vf->version));
            auto r = ManifestSource::Find(s);
            ahead.manifest = r.manifest;
            ahead.warnings = std::move(r.warnings);
            if (ahead.manifest) ahead.staged = in.cache.StageActiveVersion(vf->version);
        }
        // Publication 0 is not staged.
        if (ahead.manifest && vf->publication > 0)
            ahead.stagedPublication = in.publications->Stage(vf->publication);
        ok = ahead.manifest != nullptr;
    } catch (const std::exception&) {
        ok = false;  // the manifest update searches again and reports what it finds
    }
    {
        std::lock_guard lock(mutex_);
        // The result and its stage change together, so a poll that sees Ready finds the manifest
        // in place.
        if (ok) manifest_ = std::move(ahead);
        manifestStage_ = ok ? Stage::Ready : Stage::Failed;
    }
    // A step may throw after an earlier one has staged its file, so what was staged is removed
    // here; on success it has moved to `manifest_`.
    if (!ok) ahead.DiscardStaged();
    Notify();
}

void UpdatePrefetch::Notify() {
    ended_.notify_all();
    std::vector<Watcher> due;
    {
        std::lock_guard lock(mutex_);
        // Watchers of a part still running stay in front, in their order; the rest are due. After
        // the version ends, its watchers are posted while those of the manifest stay for the
        // second Notify.
        auto split = std::stable_partition(watchers_.begin(), watchers_.end(), [&](const Watcher& w) {
            return StageOf(w.part) == Stage::Running;
        });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(watchers_.end()));
        watchers_.erase(split, watchers_.end());
    }
    // Posted after the lock is released, from a list that only this call holds.
    for (auto& w : due) Engine::MainThread::PostGuarded(std::move(w.guard), std::move(w.wake));
}

void UpdatePrefetch::Watch(Part part, Engine::LifetimeGuard guard, std::function<void()> wake) {
    {
        // Testing the stage and adding the watcher under one lock leaves no gap: either the stage
        // is still Running and the later Notify finds the watcher, or it has ended and the wake is
        // posted at once.
        std::lock_guard lock(mutex_);
        if (StageOf(part) == Stage::Running) {
            watchers_.push_back({part, std::move(guard), std::move(wake)});
            return;
        }
    }
    Engine::MainThread::PostGuarded(std::move(guard), std::move(wake));
}

// True once the part has ended, even if it failed, so the caller still has to poll; false when the
// deadline passes first.
bool UpdatePrefetch::WaitFor(Part part, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return ended_.wait_until(lock, deadline, [&] { return StageOf(part) != Stage::Running; });
}

bool UpdatePrefetch::Settled() {
    std::lock_guard lock(mutex_);
    return versionStage_ != Stage::Running && manifestStage_ != Stage::Running;
}

// Grants the version to one caller. A fetch still running can be claimed, and PollVersion then
// answers Pending.
bool UpdatePrefetch::ClaimVersion() {
    std::lock_guard lock(mutex_);
    if (versionClaimed_ || versionStage_ == Stage::Failed) return false;
    std::chrono::duration<double> age = std::chrono::steady_clock::now() - started_;
    // Age counts from Start, not from the arrival of the file: with a limit of 30 seconds, a claim
    // after 31 is refused even if the file has just come.
    if (age.count() > in_.freshSeconds) return false;
    versionClaimed_ = true;
    return true;
}

UpdatePrefetch::Answer UpdatePrefetch::PollVersion(VersionFile& out) {
    std::lock_guard lock(mutex_);
    if (versionStage_ == Stage::Running) return Answer::Pending;
    if (versionStage_ == Stage::Failed) return Answer::None;
    // Copied rather than moved, because ClaimManifest compares against it later.
    out = *version_;
    return Answer::Taken;
}

bool UpdatePrefetch::ClaimManifest(const VersionFile& offered) {
    std::lock_guard lock(mutex_);
    // Only the version request that took this version file leads to its manifest.
    if (!versionClaimed_ || manifestClaimed_ || manifestStage_ == Stage::Failed || !version_) return false;
    const VersionFile& v = *version_;
    // The version name alone is not enough: the same name with another manifest hash, size or
    // publication is refused.
    if (v.version != offered.version || v.publication != offered.publication ||
        v.manifestSize != offered.manifestSize || v.manifestSha256 != offered.manifestSha256)
        return false;
    manifestClaimed_ = true;
    return true;
}

// On Taken the caller also receives the staged files and becomes responsible for them. The stage
// stays Ready, so a further call would return Taken with an empty result.
UpdatePrefetch::Answer UpdatePrefetch::PollManifest(ManifestAhead& out) {
    std::lock_guard lock(mutex_);
    if (manifestStage_ == Stage::Running) return Answer::Pending;
    if (manifestStage_ == Stage::Failed) return Answer::None;
    out = std::move(manifest_);
    // A moved-from member need not be empty, and the destructor would discard files that now
    // belong to the caller.
    manifest_ = {};
    return Answer::Taken;
}

}  // namespace Assets
