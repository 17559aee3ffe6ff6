#include "platform/assets/ResourcePackage.h"

#include <algorithm>
#include <future>
#include <mutex>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/CacheCleanupOperation.h"
#include "platform/assets/ContentPreparationOperation.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/Files.h"
#include "platform/assets/FillingDigest.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/VersionRequestOperation.h"
#include "platform/engine/MemoryFile.h"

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
    unusedCheck_.reset();  // its work ahead may store another version's manifest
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
    if (version != ActiveVersion()) unusedCheck_.reset();  // it may store that version's manifest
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

AssetStatus ResourcePackage::Ready() const {
    if (!initialized_)
        return AssetStatus::Error(AssetErrorKind::NotReady, "package " + name_ + " is not initialised");
    return {};
}

void ResourcePackage::BeginInitialize(const Ed25519::PublicKey& key, const fs::path& builtinPkg,
                                      std::optional<CacheStore> cache,
                                      std::shared_ptr<PublicationRecord> publications) {
    initializing_ = true;
    key_ = key;
    builtinPkg_ = builtinPkg;
    builtinText_ = builtinPkg.string();
    cache_ = std::move(cache);
    publications_ = std::move(publications);
}

void ResourcePackage::AbandonInitialize() {
    initializing_ = false;
    waitingForCache_ = false;
    cache_.reset();
    publications_.reset();
}

void ResourcePackage::CompleteInitialize(Initialized s) {
    initializing_ = false;
    waitingForCache_ = false;
    params_ = std::move(s.params);
    mode_ = params_->Mode();
    builtin_ = s.builtin;
    simulateAssetsRoot_ = s.simulateAssetsRoot;
    prefetch_ = std::move(s.prefetch);
    cacheLock_ = std::move(s.lock);
    if (s.simulated)
        Activate(s.simulated, false);
    else
        Activate(s.cached ? s.cached : s.builtin, s.cached != nullptr);
    initialized_ = true;
}

void ResourcePackage::Activate(std::shared_ptr<const PackageManifest> manifest, bool saved) {
    active_ = std::move(manifest);
    activeSaved_ = saved && active_ != nullptr;
    unusedCheck_.reset();
    // Work fetched ahead that is still running may yet store another version's manifest.
    if (active_ && cache_ && mode_ == PlayMode::Host && IsFetchAheadSettled())
        unusedCheck_ = UnusedCacheCheck::Start(*cache_, active_);
}

bool ResourcePackage::AcceptPublication(uint64_t n, const fs::path& staged) {
    if (!publications_) {
        CacheStore::DiscardStaged(staged);
        return false;
    }
    return publications_->Accept(n, staged);
}

ManifestSource::Search ResourcePackage::ManifestSearch(const std::string& version, int timeoutSeconds) const {
    ManifestSource::Search s{
        .worker = AssetSystem::SharedWorker(),
        .urls = HostUrls(VersionFile::ManifestFileName(name_, version)),
        .cache = cache_ ? *cache_ : CacheStore({}, name_),
        .key = key_,
        .name = name_,
        .version = version,
        .offered = std::nullopt,
        .atHand = nullptr,
        .base = active_ ? active_ : builtin_,
        .deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeoutSeconds))};
    if (offered_ && offered_->version == version) s.offered = offered_;
    if (active_ && active_->version == version)
        s.atHand = active_;
    else if (builtin_ && builtin_->version == version)
        s.atHand = builtin_;
    if (s.atHand && !ManifestSource::Serves(*s.atHand, s.offered)) s.atHand = nullptr;
    return s;
}

std::vector<std::string> ResourcePackage::HostBases(const HostModeOptions& host) {
    std::vector<std::string> out;
    for (const std::string* base : {&host.defaultHostServer, &host.fallbackHostServer}) {
        if (base->empty()) continue;
        std::string url = *base;
        if (url.back() != '/') url += '/';
        if (std::find(out.begin(), out.end(), url) == out.end()) out.push_back(url);
    }
    return out;
}

std::vector<std::string> ResourcePackage::HostUrls(const std::string& relative) const {
    std::vector<std::string> out;
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    if (!host) return out;
    for (auto& base : HostBases(*host)) out.push_back(base + relative);
    return out;
}

UpdatePrefetch::Inputs ResourcePackage::PrefetchInputs(const HostModeOptions& host) const {
    return UpdatePrefetch::Inputs{.worker = AssetSystem::SharedWorker(),
                                  .hosts = HostBases(host),
                                  .cache = *cache_,
                                  .key = key_,
                                  .name = name_,
                                  .publications = publications_,
                                  .active = active_,
                                  .activeSaved = activeSaved_,
                                  .builtin = builtin_,
                                  .freshSeconds = host.prefetchFreshSeconds};
}

namespace {

std::mutex& QueryMutex() {
    static std::mutex m;  // the application's query service is asked one call at a time
    return m;
}

// The built-in package as the missing lists see it; held by copy, so it may be asked on any thread.
struct BuiltinLookup {
    std::shared_ptr<const PackageManifest> manifest;  // null or an empty root: nothing is built in
    std::string root;
    std::shared_ptr<IQueryServices> query;  // asked in place of the file system when set
    std::string packageName;
    std::shared_ptr<const std::unordered_set<std::string>> damaged;  // set aside in this run

    // Whether bundle b (file path rel) of the manifest being listed is built in. The built-in package
    // holds one version: a bundle its manifest does not list (by name and hash) cannot be there, and
    // the application need not be asked.
    bool Holds(const PackageManifest::Bundle& b, const std::string& rel) const {
        if (!manifest || root.empty()) return false;
        if (damaged && damaged->count(rel)) return false;
        const auto listed = manifest->FindBundle(b.name);
        if (!listed || listed->sha256 != b.sha256) return false;
        if (query) {
            std::lock_guard lock(QueryMutex());
            return query->QueryPackAssets(packageName + "/" + rel);
        }
        return Files::IsFileOfSize(root + "/" + rel, b.size);
    }
};

// What the listing of a downloader needs, copied: it runs on a helper thread and may outlive the call.
struct ListingInput {
    std::shared_ptr<const PackageManifest> manifest;
    std::optional<std::vector<std::string>> tags;  // none: every bundle
    CacheStore cache;
    std::vector<std::string> bases;
    BuiltinLookup builtin;
};

// The bundles to fetch: those of the tags that are neither cached (present with the manifest's
// size, from one listing of the cache folder) nor built in; with each one's partial download.
DownloaderOperation::Tasks ListMissing(const ListingInput& in) {
    const auto& m = *in.manifest;
    std::vector<uint32_t> candidates;
    if (!in.tags || !in.tags->empty())
        candidates = m.BundlesForTags(in.tags ? *in.tags : std::vector<std::string>{});
    std::error_code ec;
    std::filesystem::create_directories(in.cache.root(), ec);
    auto cached = in.cache.ListFiles("bundles");
    auto partial = in.cache.ListFiles("temp");
    DownloaderOperation::Tasks tasks;
    tasks.reserve(candidates.size());
    auto source = std::make_shared<DownloadWorker::FileTask::Source>();
    source->manifest = in.manifest;
    source->bases = in.bases;
    source->cache = in.cache;
    std::string rel;
    auto isCached = [&](const std::string& path, uint64_t size) {
        auto it = cached.find(path);
        return it != cached.end() && it->second.size == size;
    };
    auto partialOf = [&](const std::string& path) -> uint64_t {
        auto it = partial.find(path);
        return it == partial.end() ? 0 : it->second.size;
    };
    for (uint32_t i : candidates) {
        const auto b = m.bundles()[i];
        rel = b.FilePath();
        if (isCached(rel, b.size)) continue;
        if (in.builtin.Holds(b, rel)) continue;
        tasks.push_back(DownloadWorker::FileTask::Choose(source, i, isCached, partialOf));
    }
    return tasks;
}

// Reads ranges of one bundle file's plain content, through the package's decryption service for a
// scrambled bundle. The service is asked once per reader: for the offset, or for the one stream
// every range is read through. Main thread, as the service.
class BundleContentReader {
  public:
    BundleContentReader(const PackageManifest::Bundle& b, std::string path, IDecryptionServices* decryption)
        : b_(b), path_(std::move(path)), decryption_(decryption) {}

    // The size of the content (the file but for an offset scrambling's filler), once Open succeeded.
    uint64_t size() const { return size_; }

    AssetStatus Open() {
        size_ = b_.size;
        try {
            if (b_.scramble == ScrambleKind::None) {
                stream_ = std::make_unique<FileStream>(path_, FileMode::Open);
                return {};
            }
            if (!decryption_)
                return Refused(std::string("it is scrambled (") + ScrambleKindName(b_.scramble) +
                               ") but the package has no decryption service");
            DecryptFileInfo info{std::string(b_.name), path_};
            if (b_.scramble == ScrambleKind::Offset) {
                filler_ = decryption_->LoadFromFileOffset(info);
                if (filler_ > b_.size) return Refused("the decryption offset is past the end of the file");
                size_ = b_.size - filler_;
                stream_ = std::make_unique<FileStream>(path_, FileMode::Open);
                return {};
            }
            stream_ = decryption_->LoadFromStream(info);
        } catch (const std::exception& e) {
            return Refused(e.what());
        }
        if (!stream_) return Refused("the decryption service gave no stream");
        return {};
    }

    // Fills `out` with the plain bytes of the content from `offset` on. Checks nothing.
    AssetStatus Read(uint64_t offset, std::span<uint8_t> out) {
        return ReadPieces(offset, out.size(), size_t{1} << 30, [&](size_t done, size_t want) {
            return stream_->Read(out.subspan(done), 0, static_cast<int>(want));
        });
    }
    // Writes the plain bytes of the content from `offset` on into `file`, a piece at a time, telling
    // `trail` of each piece once it is in the file. Checks nothing.
    AssetStatus Read(uint64_t offset, Engine::MemoryFile& file, FillingDigest& trail) {
        std::vector<uint8_t> piece(std::min(kTrailPiece, file.size()));
        return ReadPieces(offset, file.size(), piece.size(), [&](size_t done, size_t want) {
            const int n = stream_->Read(piece, 0, static_cast<int>(want));
            if (n > 0) {
                file.Write(done, std::span<const uint8_t>(piece).first(static_cast<size_t>(n)));
                trail.Filled(done + static_cast<size_t>(n));
            }
            return n;
        });
    }
    AssetStatus Read(uint64_t offset, uint64_t size, std::vector<uint8_t>& data) {
        data.assign(static_cast<size_t>(size), 0);
        return Read(offset, data);
    }

    // The size of the pieces read while a digest follows.
    static constexpr size_t kTrailPiece = 1 << 20;

  private:
    // Reads `total` bytes from `offset` on through `readPiece(done, want)`, which reads at most
    // `want` bytes (at most `piece`) for bytes [done, ...) and returns how many it read.
    template <class ReadPiece>
    AssetStatus ReadPieces(uint64_t offset, size_t total, size_t piece, ReadPiece&& readPiece) {
        try {
            // A stream unscrambles wherever it is positioned, as the engine's seeking readers
            // expect. The range is read in as few calls as the stream takes, straight into its
            // final place: a slice at a time through a second buffer cost more than unscrambling.
            stream_->Seek(static_cast<int64_t>(filler_ + offset), SeekOrigin::Begin);
            size_t done = 0;
            while (done < total) {
                const int n = readPiece(done, std::min(piece, total - done));
                if (n <= 0) return Refused("the file ended before the asset's bytes");
                done += static_cast<size_t>(n);
            }
            return {};
        } catch (const std::exception& e) {
            return Refused(e.what());
        }
    }

    AssetStatus Refused(const std::string& why) const {
        return AssetStatus::Error(
            b_.scramble == ScrambleKind::None ? AssetErrorKind::Io : AssetErrorKind::Decryption,
            "bundle " + std::string(b_.name) + ": " + why);
    }

    const PackageManifest::Bundle& b_;
    const std::string path_;
    IDecryptionServices* decryption_;
    uint64_t filler_ = 0, size_ = 0;
    std::unique_ptr<FileStream> stream_;
};

}  // namespace

std::shared_ptr<DownloaderOperation> ResourcePackage::MakeDownloader(std::shared_ptr<const PackageManifest> m,
                                                                     const std::vector<std::string>* tags,
                                                                     int maxConcurrent, int retries,
                                                                     int timeoutSeconds) {
    if (m != active_) unusedCheck_.reset();  // it writes files the active manifest does not use
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    DownloadWorker::RateFloor floor;
    if (host) floor = {host->downloadMinimumBytesPerSecond, host->downloadRateWindowSeconds};
    auto op = std::make_shared<DownloaderOperation>(shared_from_this(), maxConcurrent, retries,
                                                    timeoutSeconds, floor);
    AssetStatus ready = Ready();
    if (ready && !m)
        ready = AssetStatus::Error(AssetErrorKind::NotReady,
                                   "package " + name_ + " has no manifest to download for");
    // Only the host mode downloads; the other modes have nothing to list.
    if (!ready || mode_ != PlayMode::Host || !host) {
        op->TakeList({}, ready);
        return op;
    }
    ListingInput in{m,
                    std::nullopt,
                    *cache_,
                    HostBases(*host),
                    {builtinPkg_.empty() ? nullptr : builtin_, builtinText_, host->queryServices, name_,
                     damagedBuiltins_}};
    if (tags) in.tags = *tags;
    DownloaderOperation* raw = op.get();
    auto early = op->Early();
    auto worker = AssetSystem::SharedWorker();
    std::string root = cache_->root().string();
    using List = DownloaderOperation::List;
    BackgroundJob::Run<List>(
        op->Guard(),
        [in = std::move(in), early, worker, root, maxConcurrent, retries, timeoutSeconds, floor]() -> List {
            auto tasks = std::make_shared<const DownloaderOperation::Tasks>(ListMissing(in));
            List list{tasks, 0};
            for (auto& t : *tasks) list.totalBytes += static_cast<int64_t>(t.size);
            // Begun already: start the transfers now rather than a frame later.
            std::lock_guard lock(early->mutex);
            if (early->begun && !tasks->empty()) {
                early->taken = true;
                early->space = DownloaderOperation::CheckSpace(root, *tasks);
                if (early->space)
                    early->batch = worker->StartBatch(tasks, maxConcurrent, retries, timeoutSeconds, floor);
            }
            return list;
        },
        [raw](JobOutcome<List> r) {
            if (r.value)
                raw->TakeList(std::move(*r.value), {});
            else
                raw->TakeList(
                    {}, AssetStatus::Error(AssetErrorKind::Io, "cannot list what is missing: " + r.error));
        });
    return op;
}

AssetStatus ResourcePackage::LocateBundle(const PackageManifest::Bundle& b, std::string& pathOut) const {
    if (cache_ && cache_->IsCached(b))
        pathOut = cache_->BundlePath(b).string();
    else if (!builtinPkg_.empty() && fs::exists(builtinPkg_ / b.FilePath()))
        pathOut = (builtinPkg_ / b.FilePath()).string();
    else
        return AssetStatus::Error(
            AssetErrorKind::Missing,
            "bundle " + std::string(b.name) + " is not on this device (neither cached nor built in)");
    return {};
}

AssetStatus ResourcePackage::CheckBundleFile(const PackageManifest::Bundle& b, const std::string& path,
                                             std::future<Engine::Sha256::Digest>& digest) const {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    bool matches = !ec && size == b.size;
    try {
        const auto sha = digest.get();
        matches = matches && sha == b.sha256;
    } catch (const std::exception& e) {
        if (matches) return AssetStatus::Error(AssetErrorKind::Io, e.what());
    }
    if (matches) return {};
    std::string why =
        "bundle " + std::string(b.name) + " at " + path + " is damaged: its bytes do not match the manifest";
    // A damaged cache file would otherwise stay (the cache check looks at sizes only) and break
    // the device until its data is cleared: it leaves the cache now, so the next downloader
    // counts it as missing and fetches it again.
    if (cache_ && fs::path(path) == cache_->BundlePath(b)) {
        fs::remove(path, ec);
        why += ec ? "; it could not be removed from the cache: " + ec.message()
                  : "; it was removed from the cache and will be downloaded again";
        AssetSystem::Error("package " + name_ + ": " + why);
    } else if (!builtinPkg_.empty() && fs::path(path) == builtinPkg_ / b.FilePath()) {
        auto damaged = damagedBuiltins_ ? std::make_shared<std::unordered_set<std::string>>(*damagedBuiltins_)
                                        : std::make_shared<std::unordered_set<std::string>>();
        damaged->insert(b.FilePath());
        damagedBuiltins_ = std::move(damaged);
        why += "; the built-in copy is set aside for this run, and the bundle will be downloaded";
        AssetSystem::Error("package " + name_ + ": " + why);
    }
    return AssetStatus::Error(AssetErrorKind::Damaged, why);
}

RawFileHandle ResourcePackage::ReadRawFile(const std::string& location) {
    Ready().ThrowIfError("cannot load \"" + location + "\": ");
    if (!active_) throw AssetError("cannot load \"" + location + "\": package " + name_ + " has no manifest");
    const auto asset = active_->FindAsset(location);
    if (!asset)
        throw AssetError("package " + name_ + " version " + active_->version + " has no asset \"" + location +
                         "\"");
    const auto b = active_->bundles()[asset->bundle];
    if (mode_ == PlayMode::EditorSimulate) {
        fs::path file = simulateAssetsRoot_ / location;
        auto data = Files::ReadBytes(file);
        auto sha = Engine::Sha256::Of(data);
        return RawFileHandle(location, std::string(b.name), file.string(), std::move(data), sha);
    }
    const std::string failed = "cannot load \"" + location + "\": ";
    std::string path;
    LocateBundle(b, path).ThrowIfError(failed);
    const auto identity = VerifiedBundles::IdentityOf(path);
    if (const auto* mark = identity ? verified_.Find(path, *identity, b.sha256) : nullptr) {
        std::vector<uint8_t> data;
        const auto* entry = VerifiedBundles::Entry(*mark, location);
        BundleContentReader reader(b, path, params_->decryptionServices.get());
        if (entry && reader.Open() && reader.Read(entry->offset, entry->size, data) &&
            Engine::Sha256::Of(data) == asset->sha256)
            return RawFileHandle(location, std::string(b.name), path, std::move(data), asset->sha256);
        // The file no longer holds what was checked: it is checked whole again below, so that a
        // damaged cache file leaves the cache as it would have at its first load.
        verified_.Forget(path);
    }
    wholeBundleReads_++;
    // The whole file's digest is taken on a helper thread while this one reads the table and the
    // asset's bytes: both are used only once the file has proved to be the manifest's bundle. The
    // asset's own digest covers what this thread read should the file change in between.
    auto digest =
        std::async(std::launch::async, [path, size = b.size] { return Engine::Sha256::OfFile(path, size); });
    const std::string what = "bundle " + std::string(b.name) + " (" + path + ")";
    std::vector<BundleArchive::Entry> table;
    std::vector<uint8_t> data;
    BundleContentReader reader(b, path, params_->decryptionServices.get());
    std::shared_ptr<Engine::MemoryFile> file;
    std::optional<FillingDigest> trail;  // reads file's bytes: goes first
    auto readAsset = [&]() -> AssetStatus {
        if (auto opened = reader.Open(); !opened) return opened;
        const uint64_t contentSize = reader.size();
        // Tables are small: the head of the content holds it but for bundles of very many assets.
        std::vector<uint8_t> head;
        if (auto read = reader.Read(0, std::min(kTableHeadBytes, contentSize), head); !read) return read;
        try {
            table = BundleArchive::ReadTable(head, contentSize, what);
        } catch (const AssetError&) {
            if (head.size() == contentSize) throw;
            if (auto read = reader.Read(0, contentSize, head); !read) return read;
            table = BundleArchive::ReadTable(head, contentSize, what);
        }
        auto entry = std::find_if(table.begin(), table.end(), [&](auto& e) { return e.path == location; });
        if (entry == table.end())
            return AssetStatus::Error(AssetErrorKind::Missing, what + " does not hold \"" + location + "\"");
        if (head.size() == contentSize) {
            data.assign(head.begin() + static_cast<ptrdiff_t>(entry->offset),
                        head.begin() + static_cast<ptrdiff_t>(entry->offset + entry->size));
            return {};
        }
        if (entry->size <= BundleContentReader::kTrailPiece) {
            data.assign(static_cast<size_t>(entry->size), 0);
            return reader.Read(entry->offset, data);
        }
        // A large asset (a code module, say) is read into a memory file, which the code runtime can
        // map as it is, and hashed as it is read; its digest is checked below with the small ones'.
        try {
            file = Engine::MemoryFile::Create("raw-file", static_cast<size_t>(entry->size));
        } catch (const std::exception& e) {
            return AssetStatus::Error(AssetErrorKind::Io, "cannot hold \"" + location + "\": " + e.what());
        }
        trail.emplace(file->bytes());
        return reader.Read(entry->offset, *file, *trail);
    };
    AssetStatus read;
    std::string tableError;
    try {
        read = readAsset();
    } catch (const AssetError& e) {
        tableError = e.what();
    }
    // A file that is not the manifest's bundle is reported as such (and leaves the cache) whatever
    // reading it through the decryption service made of it.
    CheckBundleFile(b, path, digest).ThrowIfError(failed);
    read.ThrowIfError(failed);
    if (!tableError.empty()) throw AssetError(tableError);
    // The bundle matched the manifest; this catches a manifest whose asset entry does not describe
    // what the bundle holds, and a decryption service that unscrambles wrongly.
    if ((trail ? trail->Finish() : Engine::Sha256::Of(data)) != asset->sha256)
        throw AssetError(failed + "its bytes in bundle " + std::string(b.name) + " (" + path +
                         ") do not match the SHA-256 the manifest gives for the asset");
    if (identity) verified_.Add(path, *identity, b.sha256, std::move(table));
    if (file) {
        try {
            file->Seal();
        } catch (const std::exception& e) {
            throw AssetError(failed + e.what());
        }
        return RawFileHandle(location, std::string(b.name), path, std::move(file), asset->sha256);
    }
    return RawFileHandle(location, std::string(b.name), path, std::move(data), asset->sha256);
}

ResourcePackage::MissingCount ResourcePackage::CountMissingNow(const std::vector<std::string>& tags) const {
    MissingCount missing;
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    if (!Ready() || !active_ || mode_ != PlayMode::Host || !host || !cache_ || tags.empty()) return missing;
    const BuiltinLookup builtin{builtinPkg_.empty() ? nullptr : builtin_, builtinText_, host->queryServices,
                                name_, damagedBuiltins_};
    // The bytes that would travel, in the forms a downloader would choose now.
    auto source = std::make_shared<FileTask::Source>();
    source->manifest = active_;
    source->cache = *cache_;
    auto isCached = [&](const std::string& path, uint64_t size) { return cache_->IsCachedAt(path, size); };
    auto noPartial = [](const std::string&) -> uint64_t { return 0; };
    for (uint32_t i : active_->BundlesForTags(tags)) {
        const auto b = active_->bundles()[i];
        const std::string rel = b.FilePath();
        if (cache_->IsCachedAt(rel, b.size) || builtin.Holds(b, rel)) continue;
        missing.files++;
        missing.bytes += static_cast<int64_t>(FileTask::Choose(source, i, isCached, noPartial).size);
    }
    return missing;
}

}  // namespace Assets
