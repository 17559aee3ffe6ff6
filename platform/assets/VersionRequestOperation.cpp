#include "platform/assets/VersionRequestOperation.h"

#include <algorithm>
#include <chrono>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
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
    // The fetch, the signature check and the publication check run as one job on a helper thread:
    // one hand-over to the main thread.
    auto worker = AssetSystem::SharedWorker();
    int timeout = timeout_;
    auto key = pkg.key_;
    std::string name = pkg.Name();
    CacheStore cache = *pkg.cache_;
    uint64_t builtinPublication = pkg.builtinPublication_;
    BackgroundJob::Run<VersionFile>(
        lifetime_.guard(),
        [=] {
            auto fetch = worker->StartFetch(urls, timeout, 64 * 1024);
            fetch->Wait();
            if (!fetch->ok()) throw AssetError(fetch->error());
            auto vf = VersionFile::Open(fetch->body(), key, name);
            // An older version file, however well signed, would move the device back to older
            // content: only a new publication (of whatever content) is taken.
            uint64_t highest = std::max(cache.LoadHighestPublication(), builtinPublication);
            if (vf.publication < highest)
                throw AssetError("version file of " + name + " has publication " + std::to_string(vf.publication) +
                                 ", older than publication " + std::to_string(highest) +
                                 " that this device has accepted");
            return vf;
        },
        [this](JobOutcome<VersionFile> r) {
            if (!r.value) return Fail("version request of " + package_->Name() + " failed: " + r.error);
            package_->offered_ = *r.value;
            version_ = r.value->version;
            Succeed();
        });
}

void VersionRequestOperation::OnUpdate() {}

}  // namespace Assets
