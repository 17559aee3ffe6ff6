#include "platform/assets/ManifestSource.h"

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Files.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

namespace {
constexpr size_t kMaxManifestBytes = size_t(1) << 30;

template <class T>
bool Ready(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

ManifestSource::ManifestSource(std::shared_ptr<ResourcePackage> package, std::string version,
                               int timeoutSeconds)
    : package_(std::move(package)),
      version_(std::move(version)),
      deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeoutSeconds))) {}

void ManifestSource::StartFetch() {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(deadline_ - std::chrono::steady_clock::now())
            .count());
    // The signed version file gives the manifest's size: a server cannot make the device take in
    // more than that before the bytes are refused.
    size_t cap = kMaxManifestBytes;
    if (package_->offered_ && package_->offered_->version == version_)
        cap = static_cast<size_t>(std::min<uint64_t>(package_->offered_->manifestSize, kMaxManifestBytes));
    fetch_ = AssetSystem::Worker().StartFetch(
        package_->HostUrls(VersionFile::ManifestFileName(package_->Name(), version_)), std::max(1, left), cap);
    step_ = Step::Fetching;
}

bool ManifestSource::Poll() {
    auto& pkg = *package_;
    switch (step_) {
        case Step::Start: {
            if (pkg.active_ && pkg.active_->version == version_)
                manifest_ = pkg.active_;
            else if (pkg.builtin_ && pkg.builtin_->version == version_)
                manifest_ = pkg.builtin_;
            if (manifest_ || pkg.mode_ != PlayMode::Host) {
                if (!manifest_)
                    error_ =
                        "package " + pkg.Name() + " has version " + pkg.ActiveVersion() + ", not " + version_;
                step_ = Step::Done;
                return true;
            }
            // Even whether the cached file exists is asked off the main thread.
            auto path = pkg.cache_->ManifestPath(version_);
            auto key = pkg.key_;
            auto name = pkg.Name();
            auto version = version_;
            job_ = std::async(std::launch::async, [path, key, name, version]() -> std::shared_ptr<const PackageManifest> {
                std::error_code ec;
                if (!std::filesystem::exists(path, ec)) return nullptr;
                return PackageManifest::Open(Files::ReadBytes(path), key, name, version);
            });
            step_ = Step::Cached;
            return false;
        }
        case Step::Cached: {
            if (!Ready(job_)) return false;
            try {
                manifest_ = job_.get();
                if (!manifest_) {
                    StartFetch();
                    return false;
                }
                step_ = Step::Done;
                return true;
            } catch (const std::exception& e) {
                AssetSystem::Warn("cached manifest ignored: " + std::string(e.what()));
                StartFetch();
                return false;
            }
        }
        case Step::Fetching: {
            if (!fetch_->done()) return false;
            if (!fetch_->ok()) {
                error_ = "manifest request of " + pkg.Name() + " version " + version_ +
                         " failed: " + fetch_->error();
                step_ = Step::Done;
                return true;
            }
            std::optional<VersionFile> offered;
            if (pkg.offered_ && pkg.offered_->version == version_) offered = pkg.offered_;
            auto key = pkg.key_;
            auto name = pkg.Name();
            auto version = version_;
            auto fetch = fetch_;
            CacheStore cache = *pkg.cache_;
            job_ = std::async(std::launch::async, [=]() -> std::shared_ptr<const PackageManifest> {
                const auto& bytes = fetch->body();
                if (offered &&
                    (bytes.size() != offered->manifestSize || Engine::Sha256::Of(bytes) != offered->manifestSha256))
                    throw AssetError("manifest " + name + "_" + version +
                                     " does not match the size and SHA-256 of the version file");
                auto m = PackageManifest::Open(bytes, key, name, version);
                cache.SaveManifest(version, bytes);
                return m;
            });
            step_ = Step::Verifying;
            return false;
        }
        case Step::Verifying: {
            if (!Ready(job_)) return false;
            try {
                manifest_ = job_.get();
            } catch (const std::exception& e) {
                error_ = e.what();
            }
            step_ = Step::Done;
            return true;
        }
        case Step::Done:
            return true;
    }
    return true;
}

}  // namespace Assets
