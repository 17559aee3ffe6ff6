#include "platform/assets/ManifestUpdateOperation.h"

#include "platform/assets/AssetSystem.h"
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
    if (!source_->Poll()) return;
    auto& pkg = *package_;
    if (!source_->manifest()) return Fail("manifest update failed: " + source_->error());
    if (save_ && pkg.mode_ == PlayMode::Host) {
        try {
            pkg.cache_->SaveActiveVersion(version_);
        } catch (const std::exception& e) {
            return Fail("manifest update failed: cannot save the active version: " + std::string(e.what()));
        }
    }
    pkg.active_ = source_->manifest();
    Succeed();
}

}  // namespace Assets
