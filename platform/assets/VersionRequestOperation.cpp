/*
 * Answers which version a package should use. Outside host mode that is the active version; in
 * host mode it is the version file fetched ahead, if FinishAtOnce could claim it, or else one
 * fetched here by a background job. Both host paths end in Take, which offers the file to the
 * package before the request succeeds.
 */
#include "platform/assets/VersionRequestOperation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

VersionRequestOperation::VersionRequestOperation(std::shared_ptr<ResourcePackage> package,
                                                 bool appendTimeStamp, int timeoutSeconds)
    : package_(std::move(package)), stamp_(appendTimeStamp), timeout_(timeoutSeconds) {}

// This is the one place that claims the fetch ahead, so it has to run before OnStart, which
// fetches for itself when `ahead_` is empty. Problems are not reported here but left to OnStart.
void VersionRequestOperation::FinishAtOnce() {
    auto& pkg = *package_;
    if (!pkg.Ready() || pkg.Mode() != PlayMode::Host || !pkg.FetchAhead()) return;
    if (!pkg.FetchAhead()->ClaimVersion()) return;
    ahead_ = pkg.FetchAhead();
    VersionFile file;
    if (ahead_->PollVersion(file) == UpdatePrefetch::Answer::Taken) Take(file);
}

void VersionRequestOperation::OnStart() {
    auto& pkg = *package_;
    if (auto ready = pkg.Ready(); !ready) return Fail("version request failed: " + ready.message());
    if (pkg.Mode() != PlayMode::Host) {
        if (!pkg.ActiveManifest())
            return Fail("version request failed: package " + pkg.Name() + " has no version");
        version_ = pkg.ActiveVersion();
        return Succeed();
    }
    // A time-out of zero or less counts as one second.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeout_));
    if (ahead_) return PollAhead();
    FetchItself();
}

void VersionRequestOperation::PollAhead() {
    if (isDone() || !ahead_) return;
    VersionFile file;
    switch (ahead_->PollVersion(file)) {
        case UpdatePrefetch::Answer::Taken:
            return Take(file);
        case UpdatePrefetch::Answer::None:
            // Dropped first, so that OnUpdate stops timing the request and WaitBriefly turns to
            // the job started next.
            ahead_.reset();
            return FetchItself();
        case UpdatePrefetch::Answer::Pending:
            // The wake-up comes back to this method, whose first check makes it harmless if the
            // request has ended meanwhile.
            ahead_->Watch(UpdatePrefetch::Part::Version, lifetime_.guard(), [this] { PollAhead(); });
    }
}

void VersionRequestOperation::Take(const VersionFile& file) {
    package_->Offer(file);
    version_ = file.version;
    Succeed();
}

void VersionRequestOperation::FetchItself() {
    auto& pkg = *package_;
    auto* host = pkg.Host();
    if (!host) return Fail("version request of " + pkg.Name() + " failed: no host options");
    // The fetch, the signature check and the publication check run as one job on a helper thread:
    // one hand-over to the main thread. The manifest of the answered version is then fetched ahead.
    auto worker = AssetSystem::SharedWorker();
    auto hosts = ResourcePackage::HostBases(*host);
    // Copied to a local so that the job captures values only and never touches this operation from
    // the helper thread.
    bool stamp = stamp_;
    // Time spent waiting on the fetch ahead is taken off: with 60 s allowed and 20.5 s gone, 39.5
    // s is cut to 39. At least one second is left.
    long left = std::chrono::duration_cast<std::chrono::seconds>(deadline_ - std::chrono::steady_clock::now())
                    .count();
    int timeout = static_cast<int>(std::max(1L, left));
    auto key = pkg.Key();
    std::string name = pkg.Name();
    auto publications = pkg.Publications();
    std::optional<UpdatePrefetch::Inputs> ahead;
    if (host->prefetchUpdates) ahead = pkg.PrefetchInputs(*host);
    struct Answer {
        VersionFile file;
        std::shared_ptr<UpdatePrefetch> ahead;
    };
    fetch_ = BackgroundJob::Run<Answer>(
        lifetime_.guard(),
        [=] {
            Answer a{
                UpdatePrefetch::FetchVersionFile(*worker, hosts, stamp, timeout, key, name, *publications),
                nullptr};
            if (ahead) a.ahead = UpdatePrefetch::Start(*ahead, a.file);
            return a;
        },
        [this](JobOutcome<Answer> r) {
            if (!r.value) return Fail("version request of " + package_->Name() + " failed: " + r.error);
            // Done before Take, so that whoever reacts to the success already finds the prefetch
            // started for this very file.
            if (r.value->ahead) package_->ReplaceFetchAhead(r.value->ahead);
            Take(r.value->file);
        });
}

void VersionRequestOperation::WaitBriefly(std::chrono::steady_clock::time_point deadline) {
    // Only the first call may wait; later ones return at once.
    if (std::exchange(waitedBriefly_, true)) return;
    if (ahead_) {
        if (ahead_->WaitFor(UpdatePrefetch::Part::Version, deadline)) PollAhead();
        return;
    }
    auto fetch = std::exchange(fetch_, nullptr);
    if (fetch && fetch->WaitUntil(deadline)) fetch->Deliver();
}

// Times only the wait on the fetch ahead; the job got its own limit when it started.
void VersionRequestOperation::OnUpdate() {
    // Waiting on the fetch made ahead: it gets this request's time-out, counted from its start.
    if (ahead_ && !isDone() && std::chrono::steady_clock::now() >= deadline_)
        Fail("version request of " + package_->Name() + " failed: timed out after " +
             std::to_string(timeout_) + " s without an answer");
}

}  // namespace Assets
