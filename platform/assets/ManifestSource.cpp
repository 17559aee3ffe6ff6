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
    if (!s.offered->HasManifestDeltaFrom(s.base->version)) return nullptr;
    const std::string what = "manifest delta of " + s.name + "_" + s.version + " from " + s.base->version;
    try {
        auto baseBody = s.base->ToDraft().Body();
        const VersionFile::Delta* delta =
            s.offered->ManifestDeltaFrom(s.base->version, Engine::Sha256::Of(baseBody));
        if (!delta)
            throw AssetError(what + " starts from another manifest of that version than this device's");
        auto fetch =
            s.worker->StartFetch(Beside(s, delta->file), SecondsLeft(s), static_cast<size_t>(delta->size));
        fetch->Wait();
        if (!fetch->ok()) throw AssetError(what + " could not be fetched: " + fetch->error());
        const auto& bytes = fetch->body();
        if (bytes.size() != delta->size || Engine::Sha256::Of(bytes) != delta->sha256)
            throw AssetError(what + " does not match the size and SHA-256 of the version file");
        std::vector<uint8_t> file;
        ManifestDelta::Apply(bytes, baseBody, delta->targetSize, what, file).ThrowIfError();
        if (Engine::Sha256::Of(file) != delta->targetSha256)
            throw AssetError(what + " gives a manifest that does not match the SHA-256 of the version file");
        auto manifest = PackageManifest::Open(file, s.key, s.name, s.version, s.offered->manifestSha256);
        s.cache.SaveManifest(s.version, file, manifest->publishedAs);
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

bool ManifestSource::Serves(const PackageManifest& held, const std::optional<VersionFile>& offered) {
    if (!offered || offered->version != held.version) return true;
    if (offered->manifest3 && held.format() < 3) return false;
    return !held.publishedAs || *held.publishedAs == offered->manifestSha256;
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
                r.manifest = PackageManifest::Open(Files::ReadBytes(path), s.key, s.name, s.version,
                                                   s.cache.LoadManifestMark(s.version));
                if (!Serves(*r.manifest, s.offered)) r.manifest = nullptr;
            } catch (const std::exception& e) {
                r.warnings.push_back("cached manifest ignored: " + std::string(e.what()));
            }
        }
    }
    if (r.manifest) return r;
    if ((r.manifest = FromDelta(s, r))) return r;
    // The signed version file gives the size of what is fetched: a server cannot make the device
    // take in more than that before the bytes are refused. It names the compressed forms when the
    // root has them (the one of format 3 first); they are fetched from beside the plain file.
    const auto& offered = s.offered;
    struct Form {
        std::string file;
        uint64_t size;
        Engine::Sha256::Digest sha256;
        bool compressed;
        uint64_t bodySize;  // of a compressed one: what its frame must give
    };
    std::optional<Form> form;
    if (offered && offered->manifest3)
        form = Form{offered->manifest3->file, offered->manifest3->size, offered->manifest3->sha256, true,
                    offered->manifest3->bodySize};
    else if (offered && offered->compressedManifest)
        form = Form{offered->compressedManifest->file, offered->compressedManifest->size,
                    offered->compressedManifest->sha256, true, 0};
    else if (offered)
        form = Form{offered->manifestFile, offered->manifestSize, offered->manifestSha256, false, 0};
    uint64_t expectedSize = form ? form->size : kMaxManifestBytes;
    size_t cap = static_cast<size_t>(std::min<uint64_t>(expectedSize, kMaxManifestBytes));
    std::vector<std::string> urls = form && form->compressed ? Beside(s, form->file) : s.urls;
    auto fetch = s.worker->StartFetch(urls, SecondsLeft(s), cap);
    fetch->Wait();
    if (!fetch->ok()) {
        r.error = "manifest request of " + s.name + " version " + s.version + " failed: " + fetch->error();
        return r;
    }
    const auto& bytes = fetch->body();
    try {
        if (form && (bytes.size() != form->size || Engine::Sha256::Of(bytes) != form->sha256))
            throw AssetError("manifest " + s.name + "_" + s.version +
                             " does not match the size and SHA-256 of the version file");
        if (form && form->compressed) {
            // The body it promises (signed with it) must be the one whose size the version file
            // signs: its own for format 3, the plain file's for format 2. Checked before anything
            // is decompressed.
            auto e = SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, s.key,
                                              "manifest " + s.name + "_" + s.version);
            bool promised = offered->manifest3
                                ? e.bodySize == form->bodySize
                                : e.bodySize + SignedFile::kPlainOverhead == offered->manifestSize;
            if (!e.compressed || !promised)
                throw AssetError("manifest " + s.name + "_" + s.version +
                                 " does not promise the size of the version file's manifest");
        }
        std::optional<Engine::Sha256::Digest> publishedAs;
        if (offered) publishedAs = offered->manifestSha256;
        r.manifest = PackageManifest::Open(bytes, s.key, s.name, s.version, publishedAs);
        s.cache.SaveManifest(s.version, bytes, publishedAs);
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
