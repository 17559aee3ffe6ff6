#include "platform/assets/ManifestUpdateOperation.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

ManifestUpdateOperation::ManifestUpdateOperation(std::shared_ptr<ResourcePackage> package,
                                                 std::string version, bool saveAsActive, int timeoutSeconds)
    : package_(std::move(package)),
      version_(std::move(version)),
      save_(saveAsActive),
      timeout_(timeoutSeconds) {}

void ManifestUpdateOperation::OnStart() {
    if (auto e = package_->NotReady(); !e.empty()) return Fail("manifest update failed: " + e);
    if (!NameRules::IsSafeToken(version_))
        return Fail("manifest update failed: \"" + version_ + "\" is not a version");
    source_.emplace(package_, version_, timeout_);
}

void ManifestUpdateOperation::OnUpdate() {
    if (saving_ || !source_->Poll()) return;
    auto& pkg = *package_;
    if (!source_->manifest()) return Fail("manifest update failed: " + source_->error());
    if (!save_ || pkg.mode_ != PlayMode::Host) {
        pkg.active_ = source_->manifest();
        return Succeed();
    }
    // Writing and syncing the file (and its folder) may take long under disk load: never in a frame.
    saving_ = true;
    CacheStore cache = *pkg.cache_;
    std::string version = version_;
    // The version file's publication is accepted once its version is taken into use: later version
    // requests refuse older ones.
    uint64_t publication = pkg.offered_ && pkg.offered_->version == version_ ? pkg.offered_->publication : 0;
    BackgroundJob::Run<bool>(
        lifetime_.guard(),
        [cache, version, publication] {
            cache.SaveActiveVersion(version);
            if (publication > 0) cache.SaveHighestPublication(publication);
            return true;
        },
        [this](JobOutcome<bool> r) {
            if (!r.value) return Fail("manifest update failed: cannot save the active version: " + r.error);
            package_->active_ = source_->manifest();
            Succeed();
        });
}

}  // namespace Assets
