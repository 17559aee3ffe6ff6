#include "platform/assets/ContentPreparationOperation.h"

#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

ContentPreparationOperation::ContentPreparationOperation(std::shared_ptr<ResourcePackage> package,
                                                         std::string version, int timeoutSeconds)
    : package_(std::move(package)), version_(std::move(version)), timeout_(timeoutSeconds) {}

void ContentPreparationOperation::OnStart() {
    if (auto e = package_->NotReady(); !e.empty()) return Fail("content preparation failed: " + e);
    if (version_.empty())
        return Fail("content preparation failed: package " + package_->Name() +
                    " has no version on this device");
    if (!NameRules::IsSafeToken(version_))
        return Fail("content preparation failed: \"" + version_ + "\" is not a version");
    source_.emplace(package_, version_, timeout_);
}

void ContentPreparationOperation::OnUpdate() {
    if (!source_->Poll()) return;
    if (!source_->manifest()) return Fail("content preparation failed: " + source_->error());
    manifest_ = source_->manifest();
    Succeed();
}

std::shared_ptr<DownloaderOperation> ContentPreparationOperation::CreateDownloader(
    const std::vector<std::string>& tags, int maxConcurrent, int failedTryAgain, int timeoutSeconds) {
    return package_->MakeDownloader(manifest_, &tags, maxConcurrent, failedTryAgain, timeoutSeconds);
}

std::shared_ptr<DownloaderOperation> ContentPreparationOperation::CreateDownloaderForAll(int maxConcurrent,
                                                                                         int failedTryAgain,
                                                                                         int timeoutSeconds) {
    return package_->MakeDownloader(manifest_, nullptr, maxConcurrent, failedTryAgain, timeoutSeconds);
}

}  // namespace Assets
