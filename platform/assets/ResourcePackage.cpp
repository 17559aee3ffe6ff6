#include "platform/assets/ResourcePackage.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/CacheCleanupOperation.h"
#include "platform/assets/ContentPreparationOperation.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/Files.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/VersionRequestOperation.h"

namespace fs = std::filesystem;

namespace Assets {

ResourcePackage::ResourcePackage(std::string name) : name_(std::move(name)) {}

template <class Op>
static std::shared_ptr<Op> Started(std::shared_ptr<Op> op) {
    AssetSystem::StartOperation(op);
    return op;
}

std::shared_ptr<InitializeOperation> ResourcePackage::Initialize(
    std::shared_ptr<const InitializeParameters> parameters) {
    return Started(std::make_shared<InitializeOperation>(shared_from_this(), std::move(parameters)));
}

std::shared_ptr<VersionRequestOperation> ResourcePackage::RequestVersion(bool appendTimeStamp,
                                                                         int timeoutSeconds) {
    return Started(
        std::make_shared<VersionRequestOperation>(shared_from_this(), appendTimeStamp, timeoutSeconds));
}

std::shared_ptr<ManifestUpdateOperation> ResourcePackage::UpdateManifest(const std::string& version,
                                                                         bool saveAsActive,
                                                                         int timeoutSeconds) {
    return Started(
        std::make_shared<ManifestUpdateOperation>(shared_from_this(), version, saveAsActive, timeoutSeconds));
}

std::shared_ptr<ContentPreparationOperation> ResourcePackage::PrepareContent(const std::string& version,
                                                                             int timeoutSeconds) {
    return Started(
        std::make_shared<ContentPreparationOperation>(shared_from_this(), version, timeoutSeconds));
}

std::shared_ptr<CacheCleanupOperation> ResourcePackage::RemoveUnusedCacheFiles() {
    return Started(std::make_shared<CacheCleanupOperation>(shared_from_this()));
}

std::shared_ptr<DownloaderOperation> ResourcePackage::CreateDownloader(const std::vector<std::string>& tags,
                                                                       int maxConcurrent, int failedTryAgain,
                                                                       int timeoutSeconds) {
    return MakeDownloader(active_, &tags, maxConcurrent, failedTryAgain, timeoutSeconds);
}

std::shared_ptr<DownloaderOperation> ResourcePackage::CreateDownloaderForAll(int maxConcurrent,
                                                                             int failedTryAgain,
                                                                             int timeoutSeconds) {
    return MakeDownloader(active_, nullptr, maxConcurrent, failedTryAgain, timeoutSeconds);
}

std::string ResourcePackage::NotReady() const {
    if (!initialized_) return "package " + name_ + " is not initialised";
    return {};
}

std::vector<std::string> ResourcePackage::HostUrls(const std::string& relative) const {
    std::vector<std::string> out;
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    if (!host) return out;
    for (const std::string* base : {&host->defaultHostServer, &host->fallbackHostServer}) {
        if (base->empty()) continue;
        std::string url = *base;
        if (url.back() != '/') url += '/';
        url += relative;
        if (std::find(out.begin(), out.end(), url) == out.end()) out.push_back(url);
    }
    return out;
}

bool ResourcePackage::IsBuiltin(const PackageManifest::Bundle& b, const std::string& filePath) const {
    // The built-in package holds one version: a bundle its manifest does not list (by name and
    // hash) cannot be there, and the application need not be asked.
    if (builtinPkg_.empty() || !builtin_) return false;
    const auto* listed = builtin_->FindBundle(b.name);
    if (!listed || listed->sha256 != b.sha256) return false;
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    if (host && host->queryServices) return host->queryServices->QueryPackAssets(name_ + "/" + filePath);
    struct stat st {};
    return ::stat((builtinText_ + "/" + filePath).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == b.size;
}

std::shared_ptr<DownloaderOperation> ResourcePackage::MakeDownloader(std::shared_ptr<const PackageManifest> m,
                                                                     const std::vector<std::string>* tags,
                                                                     int maxConcurrent, int retries,
                                                                     int timeoutSeconds) {
    std::string error = NotReady();
    if (error.empty() && !m) error = "package " + name_ + " has no manifest to download for";
    // What is missing: neither in the cache nor built in. Only the host mode downloads.
    std::vector<DownloadWorker::FileTask> tasks;
    if (error.empty() && mode_ == PlayMode::Host) {
        auto candidates = m->BundlesForTags(tags ? *tags : std::vector<std::string>{});
        if (tags && tags->empty()) candidates.clear();
        auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
        std::vector<std::string> bases;
        for (const std::string* base : {&host->defaultHostServer, &host->fallbackHostServer})
            if (!base->empty() && std::find(bases.begin(), bases.end(), *base) == bases.end())
                bases.push_back(*base);
        for (auto& base : bases)
            if (base.back() != '/') base += '/';
        for (uint32_t i : candidates) {
            const auto& b = m->bundles[i];
            std::string rel = b.FilePath();
            if (cache_->IsCachedAt(rel, b.size) || IsBuiltin(b, rel)) continue;
            DownloadWorker::FileTask t;
            t.name = b.name;
            for (auto& base : bases) t.urls.push_back(base + rel);
            t.temp = cache_->TempFile(rel);
            t.final = cache_->BundleFile(rel);
            t.size = b.size;
            t.sha256 = b.sha256;
            tasks.push_back(std::move(t));
        }
    }
    return std::make_shared<DownloaderOperation>(shared_from_this(), std::move(tasks), maxConcurrent, retries,
                                                 timeoutSeconds, error);
}

std::string ResourcePackage::ReadBundleContent(const PackageManifest::Bundle& b, std::string& pathOut,
                                               std::vector<uint8_t>& content) const {
    fs::path path;
    if (cache_ && cache_->IsCached(b))
        path = cache_->BundlePath(b);
    else if (!builtinPkg_.empty() && fs::exists(builtinPkg_ / b.FilePath()))
        path = builtinPkg_ / b.FilePath();
    else
        return "bundle " + b.name + " is not on this device (neither cached nor built in)";
    pathOut = path.string();
    std::vector<uint8_t> bytes;
    try {
        bytes = Files::ReadBytes(path);
    } catch (const AssetError& e) {
        return e.what();
    }
    if (bytes.size() != b.size || Engine::Sha256::Of(bytes) != b.sha256)
        return "bundle " + b.name + " at " + pathOut + " is damaged: its bytes do not match the manifest";
    if (b.scramble == ScrambleKind::None) {
        content = std::move(bytes);
        return {};
    }
    auto& decryption = params_->decryptionServices;
    if (!decryption)
        return "bundle " + b.name + " is scrambled (" + ScrambleKindName(b.scramble) +
               ") but the package has no decryption service";
    DecryptFileInfo info{b.name, pathOut};
    if (b.scramble == ScrambleKind::Offset) {
        uint64_t offset = decryption->LoadFromFileOffset(info);
        if (offset > bytes.size())
            return "bundle " + b.name + ": the decryption offset is past the end of the file";
        content.assign(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.end());
        return {};
    }
    auto stream = decryption->LoadFromStream(info);
    if (!stream) return "bundle " + b.name + ": the decryption service gave no stream";
    uint32_t size = decryption->GetManagedReadBufferSize();
    if (size == 0) return "bundle " + b.name + ": the decryption service gave a read buffer of 0 bytes";
    std::vector<uint8_t> buffer(size);
    content.clear();
    content.reserve(bytes.size());
    while (true) {
        int n = stream->Read(buffer, 0, static_cast<int>(size));
        if (n <= 0) break;
        content.insert(content.end(), buffer.begin(), buffer.begin() + n);
    }
    return {};
}

RawFileHandle ResourcePackage::ReadRawFile(const std::string& location) {
    if (auto e = NotReady(); !e.empty()) throw AssetError("cannot load \"" + location + "\": " + e);
    if (!active_) throw AssetError("cannot load \"" + location + "\": package " + name_ + " has no manifest");
    const auto* asset = active_->FindAsset(location);
    if (!asset)
        throw AssetError("package " + name_ + " version " + active_->version + " has no asset \"" + location +
                         "\"");
    const auto& b = active_->bundles[asset->bundle];
    if (mode_ == PlayMode::EditorSimulate) {
        fs::path file = simulateAssetsRoot_ / location;
        auto data = Files::ReadBytes(file);
        auto sha = Engine::Sha256::Of(data);
        return RawFileHandle(location, b.name, file.string(), std::move(data), sha);
    }
    std::string path;
    std::vector<uint8_t> content;
    if (auto e = ReadBundleContent(b, path, content); !e.empty())
        throw AssetError("cannot load \"" + location + "\": " + e);
    auto data = BundleArchive::Extract(content, location, "bundle " + b.name + " (" + path + ")");
    // The bundle matched the manifest; this catches a manifest whose asset entry does not describe
    // what the bundle holds, and a decryption service that unscrambles wrongly.
    if (Engine::Sha256::Of(data) != asset->sha256)
        throw AssetError("cannot load \"" + location + "\": its bytes in bundle " + b.name + " (" + path +
                         ") do not match the SHA-256 the manifest gives for the asset");
    return RawFileHandle(location, b.name, path, std::move(data), asset->sha256);
}

}  // namespace Assets
