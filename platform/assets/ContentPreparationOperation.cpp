/*
 * Obtains the manifest of a given version, keeps it in the operation and builds downloaders from
 * it. OnStart refuses a package that is not ready or an unusable version before any work begins;
 * then ManifestSource::Start answers through the callback, which settles the operation. Both
 * downloader makers hand manifest_ to the package, so they belong after success.
 */
#include "platform/assets/ContentPreparationOperation.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

ContentPreparationOperation::ContentPreparationOperation(std::shared_ptr<ResourcePackage> package,
                                                         std::string version, int timeoutSeconds)
    : package_(std::move(package)), version_(std::move(version)), timeout_(timeoutSeconds) {}

void ContentPreparationOperation::OnStart() {
    if (auto ready = package_->Ready(); !ready) return Fail("content preparation failed: " + ready.message());
    if (version_.empty())
        return Fail("content preparation failed: package " + package_->Name() +
                    " has no version on this device");
    if (!NameRules::IsSafeToken(version_))
        return Fail("content preparation failed: \"" + version_ + "\" is not a version");
    ManifestSource::Start(package_, version_, timeout_, false, lifetime_.guard(),
                          [this](ManifestSource::Result r) {
                              // Logged before the outcome is looked at, so the warnings show for a
                              // failed attempt too.
                              for (auto& w : r.warnings) AssetSystem::Warn(w);
                              if (!r.manifest) return Fail("content preparation failed: " + r.error);
                              // Set before Succeed(), so whoever reacts to the success finds the
                              // manifest in place.
                              manifest_ = r.manifest;
                              Succeed();
                          });
}

void ContentPreparationOperation::OnUpdate() {}

std::shared_ptr<DownloaderOperation> ContentPreparationOperation::CreateDownloader(
    const std::vector<std::string>& tags, int maxConcurrent, int failedTryAgain, int timeoutSeconds) {
    // The tags go as a pointer because CreateDownloaderForAll passes nullptr for "no tag filter".
    // An empty list still arrives as a non-null pointer and so remains distinct from that case.
    return package_->MakeDownloader(manifest_, &tags, maxConcurrent, failedTryAgain, timeoutSeconds);
}

std::shared_ptr<DownloaderOperation> ContentPreparationOperation::CreateDownloaderForAll(int maxConcurrent,
                                                                                         int failedTryAgain,
                                                                                         int timeoutSeconds) {
    return package_->MakeDownloader(manifest_, nullptr, maxConcurrent, failedTryAgain, timeoutSeconds);
}

}  // namespace Assets
