#include "platform/assets/ManifestUpdateOperation.h"

#include <algorithm>
#include <utility>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/HelperThreads.h"
#include "platform/assets/ManifestSource.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

ManifestUpdateOperation::ManifestUpdateOperation(std::shared_ptr<ResourcePackage> package,
                                                 std::string version, bool saveAsActive, int timeoutSeconds)
    : package_(std::move(package)),
      version_(std::move(version)),
      save_(saveAsActive),
      timeout_(timeoutSeconds) {}

bool ManifestUpdateOperation::Claim() {
    auto& pkg = *package_;
    const auto& offered = pkg.Offered();
    if (!pkg.Ready() || pkg.Mode() != PlayMode::Host || !pkg.FetchAhead() || !offered ||
        offered->version != version_ || !NameRules::IsSafeToken(version_))
        return false;
    if (!pkg.FetchAhead()->ClaimManifest(*offered)) return false;
    ahead_ = pkg.FetchAhead();
    return true;
}

void ManifestUpdateOperation::FinishAtOnce() {
    if (!Claim()) return;
    UpdatePrefetch::ManifestAhead ahead;
    // A staged file that cannot be committed leaves the search to OnStart.
    if (ahead_->PollManifest(ahead) == UpdatePrefetch::Answer::Taken) Take(std::move(ahead));
}

void ManifestUpdateOperation::OnStart() {
    if (auto ready = package_->Ready(); !ready) return Fail("manifest update failed: " + ready.message());
    if (!NameRules::IsSafeToken(version_))
        return Fail("manifest update failed: \"" + version_ + "\" is not a version");
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeout_));
    if (ahead_) return PollAhead();
    SearchItself();
}

void ManifestUpdateOperation::PollAhead() {
    if (isDone() || !ahead_) return;
    UpdatePrefetch::ManifestAhead ahead;
    switch (ahead_->PollManifest(ahead)) {
        case UpdatePrefetch::Answer::Taken:
            if (!Take(std::move(ahead))) SearchItself();
            return;
        case UpdatePrefetch::Answer::None:
            ahead_.reset();
            return SearchItself();
        case UpdatePrefetch::Answer::Pending:
            ahead_->Watch(UpdatePrefetch::Part::Manifest, lifetime_.guard(), [this] { PollAhead(); });
    }
}

bool ManifestUpdateOperation::Take(UpdatePrefetch::ManifestAhead ahead) {
    auto& pkg = *package_;
    ahead_.reset();
    for (auto& w : ahead.warnings) AssetSystem::Warn(w);
    if (!save_) {
        ahead.DiscardStaged();
        pkg.Activate(ahead.manifest, false);
        Succeed();
        return true;
    }
    try {
        if (!ahead.staged.empty()) pkg.Cache()->CommitActiveVersion(ahead.staged);
        ahead.staged.clear();
    } catch (const std::exception& e) {
        ahead.staged.clear();  // the failed commit removed it
        ahead.DiscardStaged();
        AssetSystem::Warn("the active version saved ahead was not taken: " + std::string(e.what()));
        return false;
    }
    // The version file's publication is accepted with its version: later version requests refuse
    // older ones. A number accepted since the staging is not lowered.
    try {
        pkg.AcceptPublication(ahead.publication, std::exchange(ahead.stagedPublication, {}));
    } catch (const std::exception& e) {
        AssetSystem::Warn("cannot record the publication number: " + std::string(e.what()));
    }
    ahead.DiscardStaged();
    // The renames are made durable off the main thread.
    HelperThreads::Start([cache = *pkg.Cache()] { cache.SyncRoot(); });
    pkg.Activate(ahead.manifest, true);
    Succeed();
    return true;
}

void ManifestUpdateOperation::SearchItself() {
    // The search records the publication with the version it saves (PublicationRecord::Save).
    ManifestSource::Start(package_, version_, timeout_, save_, lifetime_.guard(),
                          [this](ManifestSource::Result r) {
                              for (auto& w : r.warnings) AssetSystem::Warn(w);
                              if (!r.manifest) return Fail("manifest update failed: " + r.error);
                              package_->Activate(r.manifest, save_);
                              Succeed();
                          });
}

void ManifestUpdateOperation::WaitBriefly(std::chrono::steady_clock::time_point deadline) {
    // The manifest made ahead is usually a few milliseconds from ready when the update starts.
    if (!ahead_ || std::exchange(waitedBriefly_, true)) return;
    if (ahead_->WaitFor(UpdatePrefetch::Part::Manifest, deadline)) PollAhead();
}

void ManifestUpdateOperation::OnUpdate() {
    // Waiting on the search made ahead: it gets this update's time-out, counted from its start.
    if (ahead_ && !isDone() && std::chrono::steady_clock::now() >= deadline_)
        Fail("manifest update failed: timed out after " + std::to_string(timeout_) +
             " s without the manifest");
}

}  // namespace Assets
