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
    ManifestSource::Start(package_, version_, timeout_, save_, lifetime_.guard(), [this](ManifestSource::Result r) {
        for (auto& w : r.warnings) AssetSystem::Warn(w);
        if (!r.manifest) return Fail("manifest update failed: " + r.error);
        package_->active_ = r.manifest;
        Succeed();
    });
}

void ManifestUpdateOperation::OnUpdate() {}

}  // namespace Assets
