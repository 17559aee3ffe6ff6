#include "platform/assets/ManifestSource.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/Files.h"
#include "platform/assets/ResourcePackage.h"

namespace Assets {

namespace {
constexpr size_t kMaxManifestBytes = size_t(1) << 30;
}  // namespace

void ManifestSource::Start(const std::shared_ptr<ResourcePackage>& package, const std::string& version,
                           int timeoutSeconds, bool saveAsActive, Engine::LifetimeGuard guard, Done done) {
    auto& pkg = *package;
    std::shared_ptr<const PackageManifest> atHand;
    if (pkg.active_ && pkg.active_->version == version)
        atHand = pkg.active_;
    else if (pkg.builtin_ && pkg.builtin_->version == version)
        atHand = pkg.builtin_;
    if (pkg.mode_ != PlayMode::Host || (atHand && !saveAsActive)) {
        Result r;
        r.manifest = atHand;
        if (!atHand) r.error = "package " + pkg.Name() + " has version " + pkg.ActiveVersion() + ", not " + version;
        return done(std::move(r));
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeoutSeconds));
    std::optional<VersionFile> offered;
    if (pkg.offered_ && pkg.offered_->version == version) offered = pkg.offered_;
    // The signed version file gives the manifest's size: a server cannot make the device take in
    // more than that before the bytes are refused.
    size_t cap = offered ? static_cast<size_t>(std::min<uint64_t>(offered->manifestSize, kMaxManifestBytes))
                         : kMaxManifestBytes;
    auto urls = pkg.HostUrls(VersionFile::ManifestFileName(pkg.Name(), version));
    auto worker = AssetSystem::SharedWorker();
    CacheStore cache = *pkg.cache_;
    auto key = pkg.key_;
    std::string name = pkg.Name();
    uint64_t publication = offered ? offered->publication : 0;

    BackgroundJob::Run<Result>(
        std::move(guard),
        [=]() -> Result {
            Result r;
            r.manifest = atHand;
            if (!r.manifest) {
                // The cached file first (even whether it exists is asked here, off the main thread).
                auto path = cache.ManifestPath(version);
                std::error_code ec;
                if (std::filesystem::exists(path, ec)) {
                    try {
                        r.manifest = PackageManifest::Open(Files::ReadBytes(path), key, name, version);
                    } catch (const std::exception& e) {
                        r.warnings.push_back("cached manifest ignored: " + std::string(e.what()));
                    }
                }
            }
            if (!r.manifest) {
                long left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now())
                                .count();
                auto fetch = worker->StartFetch(urls, static_cast<int>(std::max(1L, left)), cap);
                fetch->Wait();
                if (!fetch->ok()) {
                    r.error = "manifest request of " + name + " version " + version + " failed: " + fetch->error();
                    return r;
                }
                const auto& bytes = fetch->body();
                try {
                    if (offered && (bytes.size() != offered->manifestSize ||
                                    Engine::Sha256::Of(bytes) != offered->manifestSha256))
                        throw AssetError("manifest " + name + "_" + version +
                                         " does not match the size and SHA-256 of the version file");
                    r.manifest = PackageManifest::Open(bytes, key, name, version);
                    cache.SaveManifest(version, bytes);
                } catch (const std::exception& e) {
                    r.manifest = nullptr;
                    r.error = e.what();
                    return r;
                }
            }
            if (saveAsActive) {
                // Writing and syncing the file (and its folder) may take long under disk load. The
                // version file's publication is accepted once its version is taken into use: later
                // version requests refuse older ones.
                try {
                    cache.SaveActiveVersion(version);
                    if (publication > 0) cache.SaveHighestPublication(publication);
                } catch (const std::exception& e) {
                    r.manifest = nullptr;
                    r.error = "cannot save the active version: " + std::string(e.what());
                }
            }
            return r;
        },
        [done](JobOutcome<Result> o) {
            if (o.value) return done(std::move(*o.value));
            Result r;
            r.error = o.error;
            done(std::move(r));
        });
}

}  // namespace Assets
