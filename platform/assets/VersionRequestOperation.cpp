#include "platform/assets/VersionRequestOperation.h"

#include <chrono>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

VersionRequestOperation::VersionRequestOperation(std::shared_ptr<ResourcePackage> package,
                                                 bool appendTimeStamp, int timeoutSeconds)
    : package_(std::move(package)), stamp_(appendTimeStamp), timeout_(timeoutSeconds) {}

void VersionRequestOperation::OnStart() {
    auto& pkg = *package_;
    if (auto e = pkg.NotReady(); !e.empty()) return Fail("version request failed: " + e);
    if (pkg.mode_ != PlayMode::Host) {
        if (!pkg.active_) return Fail("version request failed: package " + pkg.Name() + " has no version");
        version_ = pkg.active_->version;
        return Succeed();
    }
    auto urls = pkg.HostUrls(VersionFile::FileName(pkg.Name()));
    if (stamp_) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        for (auto& u : urls) u += "?t=" + std::to_string(ms);
    }
    fetch_ = AssetSystem::Worker().StartFetch(urls, timeout_, 64 * 1024);
}

void VersionRequestOperation::OnUpdate() {
    if (!fetch_->done()) return;
    auto& pkg = *package_;
    if (!fetch_->ok()) return Fail("version request of " + pkg.Name() + " failed: " + fetch_->error());
    try {
        auto vf = VersionFile::Open(fetch_->body(), pkg.key_, pkg.Name());
        pkg.offered_ = vf;
        version_ = vf.version;
        Succeed();
    } catch (const std::exception& e) {
        Fail("version request of " + pkg.Name() + " failed: " + e.what());
    }
}

}  // namespace Assets
