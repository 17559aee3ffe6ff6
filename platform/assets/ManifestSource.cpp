#include "platform/assets/ManifestSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/Files.h"
#include "platform/assets/ManifestDelta.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/SignedFile.h"

namespace Assets {

namespace {

std::atomic<uint64_t> deltaFallbacks{0};

// The addresses of `file` beside the plain manifest's.
std::vector<std::string> Beside(const ManifestSource::Search& s, const std::string& file) {
    const std::string plain = VersionFile::ManifestFileName(s.name, s.version);
    std::vector<std::string> urls = s.urls;
    for (auto& u : urls)
        if (u.size() >= plain.size() && u.compare(u.size() - plain.size(), plain.size(), plain) == 0)
            u = u.substr(0, u.size() - plain.size()) + file;
    return urls;
}

int SecondsLeft(const ManifestSource::Search& s) {
    long left =
        std::chrono::duration_cast<std::chrono::seconds>(s.deadline - std::chrono::steady_clock::now())
            .count();
    return static_cast<int>(std::max(1L, left));
}

// The manifest from the delta the version file offers against the manifest in use, when it offers
// one: fetched no larger than its signed size, checked for that size and SHA-256, applied to the
// body in use (checked first against the base's SHA-256), and the result checked as a fetched plain
// manifest is. Null when there is no such delta; null with a warning when it fails.
std::shared_ptr<const PackageManifest> FromDelta(const ManifestSource::Search& s, ManifestSource::Result& r) {
    if (!s.offered || !s.base || s.offered->version != s.version) return nullptr;
    const VersionFile::Delta* delta = s.offered->ManifestDeltaFrom(s.base->version);
    if (!delta) return nullptr;
    const std::string what = "manifest delta of " + s.name + "_" + s.version + " from " + s.base->version;
    try {
        auto baseBody = s.base->ToDraft().Body();
        if (Engine::Sha256::Of(baseBody) != delta->baseSha256)
            throw AssetError(what + " starts from another manifest of that version than this device's");
        auto fetch =
            s.worker->StartFetch(Beside(s, delta->file), SecondsLeft(s), static_cast<size_t>(delta->size));
        fetch->Wait();
        if (!fetch->ok()) throw AssetError(what + " could not be fetched: " + fetch->error());
        const auto& bytes = fetch->body();
        if (bytes.size() != delta->size || Engine::Sha256::Of(bytes) != delta->sha256)
            throw AssetError(what + " does not match the size and SHA-256 of the version file");
        std::vector<uint8_t> file;
        ManifestDelta::Apply(bytes, baseBody, s.offered->manifestSize, what, file).ThrowIfError();
        if (Engine::Sha256::Of(file) != s.offered->manifestSha256)
            throw AssetError(what + " gives a manifest that does not match the SHA-256 of the version file");
        auto manifest = PackageManifest::Open(file, s.key, s.name, s.version);
        s.cache.SaveManifest(s.version, file);
        r.viaDelta = true;
        return manifest;
    } catch (const std::exception& e) {
        deltaFallbacks++;
        r.warnings.push_back(std::string(e.what()) + "; the manifest is fetched whole instead");
        return nullptr;
    }
}

}  // namespace

uint64_t ManifestSource::DeltaFallbacks() {
    return deltaFallbacks.load();
}

ManifestSource::Result ManifestSource::Find(const Search& s) {
    Result r;
    r.manifest = s.atHand;
    if (!r.manifest) {
        // The cached file first (even whether it exists is asked here, off the main thread).
        auto path = s.cache.ManifestPath(s.version);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            try {
                r.manifest = PackageManifest::Open(Files::ReadBytes(path), s.key, s.name, s.version);
            } catch (const std::exception& e) {
                r.warnings.push_back("cached manifest ignored: " + std::string(e.what()));
            }
        }
    }
    if (r.manifest) return r;
    if ((r.manifest = FromDelta(s, r))) return r;
    // The signed version file gives the size of what is fetched: a server cannot make the device
    // take in more than that before the bytes are refused. It names the compressed form when the
    // root has one; that is fetched from beside the plain file.
    const auto& offered = s.offered;
    const VersionFile::Compressed* compressed =
        offered && offered->compressedManifest ? &*offered->compressedManifest : nullptr;
    uint64_t expectedSize = compressed ? compressed->size
                            : offered  ? offered->manifestSize
                                       : kMaxManifestBytes;
    size_t cap = static_cast<size_t>(std::min<uint64_t>(expectedSize, kMaxManifestBytes));
    std::vector<std::string> urls = compressed ? Beside(s, compressed->file) : s.urls;
    auto fetch = s.worker->StartFetch(urls, SecondsLeft(s), cap);
    fetch->Wait();
    if (!fetch->ok()) {
        r.error = "manifest request of " + s.name + " version " + s.version + " failed: " + fetch->error();
        return r;
    }
    const auto& bytes = fetch->body();
    try {
        const auto& sha = compressed ? compressed->sha256
                          : offered  ? offered->manifestSha256
                                     : Engine::Sha256::Digest{};
        if (offered && (bytes.size() != expectedSize || Engine::Sha256::Of(bytes) != sha))
            throw AssetError("manifest " + s.name + "_" + s.version +
                             " does not match the size and SHA-256 of the version file");
        if (compressed) {
            // The body it promises (signed with it) must be the plain file's, whose size the version
            // file signs too; checked before anything is decompressed.
            auto e = SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, s.key,
                                              "manifest " + s.name + "_" + s.version);
            if (!e.compressed || e.bodySize + SignedFile::kPlainOverhead != offered->manifestSize)
                throw AssetError("manifest " + s.name + "_" + s.version +
                                 " does not promise the size of the version file's manifest");
        }
        r.manifest = PackageManifest::Open(bytes, s.key, s.name, s.version);
        s.cache.SaveManifest(s.version, bytes);
    } catch (const std::exception& e) {
        r.manifest = nullptr;
        r.error = e.what();
    }
    return r;
}

void ManifestSource::Start(const std::shared_ptr<ResourcePackage>& package, const std::string& version,
                           int timeoutSeconds, bool saveAsActive, Engine::LifetimeGuard guard, Done done) {
    auto& pkg = *package;
    Search s = pkg.ManifestSearch(version, timeoutSeconds);
    if (pkg.Mode() != PlayMode::Host || (s.atHand && !saveAsActive)) {
        Result r;
        r.manifest = s.atHand;
        if (!s.atHand)
            r.error = "package " + pkg.Name() + " has version " + pkg.ActiveVersion() + ", not " + version;
        return done(std::move(r));
    }
    uint64_t publication = s.offered ? s.offered->publication : 0;
    auto publications = pkg.Publications();

    BackgroundJob::Run<Result>(
        std::move(guard),
        [s = std::move(s), saveAsActive, publication, publications]() -> Result {
            Result r = Find(s);
            if (r.manifest && saveAsActive) {
                // Writing and syncing the file (and its folder) may take long under disk load. The
                // version file's publication is accepted once its version is taken into use: later
                // version requests refuse older ones.
                try {
                    s.cache.SaveActiveVersion(s.version);
                    if (publication > 0) publications->Save(publication);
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
