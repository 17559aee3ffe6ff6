#include "platform/assets/PackBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/Files.h"
#include "platform/assets/ManifestDelta.h"
#include "platform/assets/MappedFile.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/PackBase.h"
#include "platform/assets/PackDescription.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/TransferBuilder.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/AtomicFile.h"

namespace fs = std::filesystem;

namespace Assets {

namespace {

std::string TempName() {
    static std::atomic<unsigned> counter{0};
    return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Writes one bundle file: filler (offset scrambling), the archive table, then each asset's bytes,
// XORed with the key for stream scrambling. Hashes what it writes.
class BundleWriter {
  public:
    BundleWriter(const fs::path& tmp, ScrambleKind kind, uint8_t key) : path_(tmp), kind_(kind), key_(key) {
        fd_ = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw AssetError("cannot write " + tmp.string() + ": " + std::strerror(errno));
    }
    ~BundleWriter() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Keep a copy of what is written in `copy` (cleared first); null: none.
    void KeepCopy(std::vector<uint8_t>* copy) {
        copy_ = copy;
        if (copy_) copy_->clear();
    }
    void Put(const uint8_t* data, size_t n) {
        const uint8_t* out = data;
        if (kind_ == ScrambleKind::Stream) {
            scratch_.assign(data, data + n);
            for (auto& b : scratch_) b ^= key_;
            out = scratch_.data();
        }
        hash_.Update(out, n);
        if (copy_) copy_->insert(copy_->end(), out, out + n);
        size_ += n;
        while (n > 0) {
            ssize_t w = ::write(fd_, out, n);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) throw AssetError("cannot write " + path_.string() + ": " + std::strerror(errno));
            out += w;
            n -= static_cast<size_t>(w);
        }
    }
    void Close() {
        if (::close(fd_) != 0)
            throw AssetError("cannot write " + path_.string() + ": " + std::strerror(errno));
        fd_ = -1;
    }
    Engine::Sha256::Digest Digest() { return hash_.Final(); }
    uint64_t size() const { return size_; }

  private:
    fs::path path_;
    int fd_ = -1;
    ScrambleKind kind_;
    uint8_t key_;
    Engine::Sha256 hash_;
    uint64_t size_ = 0;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t>* copy_ = nullptr;
};

// Deterministic filler for offset scrambling: SHA-256 blocks of the bundle name and a counter.
std::vector<uint8_t> Filler(const std::string& name, uint32_t n) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; out.size() < n; ++i) {
        std::string seed = name + "#" + std::to_string(i);
        auto d = Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()));
        out.insert(out.end(), d.begin(), d.end());
    }
    out.resize(n);
    return out;
}

void WriteWhole(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    Engine::AtomicFile::Write(path,
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> ReadWhole(const fs::path& path) {
    std::string s = Engine::AtomicFile::Read(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A file of many (compressed bundles, deltas), not synced one by one, like the bundle files: linked
// in whole when it is new (one step on the folder, which all of the build's threads share), else
// written under a temporary name and renamed over the old one.
void WriteRenamed(const fs::path& path, std::span<const uint8_t> bytes) {
    if (Files::LinkUnnamed(path, bytes)) return;
    fs::create_directories(path.parent_path());
    if (Files::LinkUnnamed(path, bytes)) return;
    fs::path tmp = path.parent_path() / TempName();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw AssetError("cannot write " + tmp.string() + ": " + std::strerror(errno));
    bool written = Files::WriteAll(fd, bytes.data(), bytes.size());
    int err = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        fs::remove(tmp);
        throw AssetError("cannot write " + tmp.string() + ": " + std::strerror(err));
    }
    fs::rename(tmp, path);
}

void CopyInto(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::path tmp = to.parent_path() / TempName();
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, to);
}

// The publication number of a version file already in place, 0 when there is none. The envelope is
// read without its signature: the file is this build machine's own output, possibly under an older key.
uint64_t PublicationOf(const fs::path& versionFile) {
    std::error_code ec;
    if (!fs::exists(versionFile, ec)) return 0;
    auto file = ReadWhole(versionFile);
    constexpr size_t kHeader = 20, kSig = 64;
    if (file.size() < kHeader + kSig)
        throw AssetError(versionFile.string() + " is not a signed version file");
    std::span<const uint8_t> body(file.data() + kHeader, file.size() - kHeader - kSig);
    return VersionFile::ParseBody(body, versionFile.string()).publication;
}

// The manifest is compressed once and fetched by every device: worth the strongest level.
constexpr int kManifestCompressionLevel = 19;
// A delta is made against a reference as large as the manifest, where long-distance matching finds
// nearly everything; higher levels cost seconds per base for a few bytes.
constexpr int kManifestDeltaLevel = 9;

// The versions whose manifests the new version's deltas start from: the publications given with
// --base first, then the version the root offers now and the bases its version file lists; without
// the new version, at most `most` of them, and only those whose plain manifest is there (signed by
// this build's key: a manifest under another key is no base). Each with the bodies a device may
// hold of it: format 2 (the plain file, as a built-in package has it) and, where there is one,
// format 3.
struct DeltaBase {
    std::string version;
    std::vector<std::vector<uint8_t>> bodies;
};
std::vector<DeltaBase> DeltaBases(const fs::path& root, const std::vector<PackBase>& given,
                                  const std::string& package, const std::string& version, size_t most,
                                  const Ed25519::PublicKey& key) {
    std::vector<std::pair<fs::path, std::string>> candidates;  // (root holding it, version)
    for (auto& b : given) candidates.emplace_back(b.root(), b.version());
    const fs::path versionFile = root / VersionFile::FileName(package);
    std::error_code ec;
    if (fs::exists(versionFile, ec)) {
        auto file = ReadWhole(versionFile);
        constexpr size_t kHeader = 20, kSig = 64;
        if (file.size() >= kHeader + kSig) {
            VersionFile current = VersionFile::ParseBody(
                std::span<const uint8_t>(file.data() + kHeader, file.size() - kHeader - kSig),
                versionFile.string());
            candidates.emplace_back(root, current.version);
            for (auto& d : current.manifestDeltas) candidates.emplace_back(root, d.baseVersion);
        }
    }
    std::vector<DeltaBase> out;
    for (auto& [from, v] : candidates) {
        if (out.size() >= most) break;
        if (v == version || std::any_of(out.begin(), out.end(), [&](auto& b) { return b.version == v; }))
            continue;
        const fs::path plain = from / VersionFile::ManifestFileName(package, v);
        const fs::path third = from / VersionFile::Manifest3FileName(package, v);
        if (!fs::exists(plain, ec)) continue;
        DeltaBase b{v, {}};
        try {
            b.bodies.push_back(
                SignedFile::Open(SignedFile::Kind::Manifest, ReadWhole(plain), key, plain.string()));
            if (fs::exists(third, ec)) {
                auto bytes = ReadWhole(third);
                b.bodies.push_back(SignedFile::Body(
                    SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, key, third.string()),
                    third.string()));
            }
        } catch (const AssetError&) {
            continue;
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Runs work(i) for i in [0, count) on `threads` threads, each index once. The first exception
// thrown stops the indices not yet begun and is rethrown here once every thread has ended.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    threads = static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), std::max<size_t>(count, 1)));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto run = [&] {
        for (size_t i; !failed && (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

// What packing one bundle gives the manifest.
struct PackedBundle {
    uint64_t size = 0;
    Engine::Sha256::Digest sha256{};
    std::vector<Engine::Sha256::Digest> assetDigests;
};

// Serialises the progress callback and counts what is done; any of the build's threads reports.
class ProgressCounter {
  public:
    ProgressCounter(const PackBuilder::Options& o, uint64_t totalBytes, size_t totalBundles)
        : callback_(o.progress), p_{0, totalBytes, 0, totalBundles} {}
    void Bytes(uint64_t n) { Report(n, 0); }
    void Bundle() { Report(0, 1); }

  private:
    void Report(uint64_t bytes, size_t bundles) {
        if (!callback_) return;
        std::lock_guard lock(mutex_);
        p_.bytesDone += bytes;
        p_.bundlesDone += bundles;
        callback_(p_);
    }
    const std::function<void(const PackBuilder::Progress&)>& callback_;
    std::mutex mutex_;
    PackBuilder::Progress p_;
};

// Bundles up to this size are kept in memory as they are written, for their compression; larger
// ones are mapped from the file written (mapping each small one costs more than copying it).
constexpr uint64_t kKeptBundleBytes = 4 << 20;

// Writes one bundle file under a temporary name and renames it into place. With `copy`, a bundle of
// up to kKeptBundleBytes is also left in *copy (else *copy is left empty).
PackedBundle PackBundle(const PackDescription& d, const PackDescription::Bundle& db,
                        std::vector<BundleArchive::Entry>& entries, const fs::path& primary,
                        ProgressCounter& progress, std::vector<uint8_t>* copy) {
    thread_local std::vector<uint8_t> buffer(1 << 20);
    auto header = BundleArchive::BuildHeader(entries);
    fs::path tmp = primary / "bundles" / TempName();
    PackedBundle out;
    out.assetDigests.reserve(entries.size());
    BundleWriter w(tmp, db.scramble, d.streamKey.value_or(0));
    if (copy) {
        uint64_t total = header.size() + (db.scramble == ScrambleKind::Offset ? d.scrambleOffset : 0);
        for (auto& e : entries) total += e.size;
        copy->clear();
        if (total <= kKeptBundleBytes) w.KeepCopy(copy);
    }
    if (db.scramble == ScrambleKind::Offset) {
        auto filler = Filler(db.name, d.scrambleOffset);
        w.Put(filler.data(), filler.size());
    }
    w.Put(header.data(), header.size());
    Engine::Sha256 plain;  // each asset's own bytes, for its manifest entry
    for (auto& e : entries) {
        fs::path src = d.assetsRoot / e.path;
        int fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw AssetError("cannot read " + src.string() + ": " + std::strerror(errno));
        uint64_t left = e.size;
        while (left > 0) {
            ssize_t n = ::read(fd, buffer.data(), std::min<uint64_t>(left, buffer.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                throw AssetError("cannot read " + src.string() + ": it changed while the pack was built");
            }
            plain.Update(buffer.data(), static_cast<size_t>(n));
            w.Put(buffer.data(), static_cast<size_t>(n));
            left -= static_cast<uint64_t>(n);
            progress.Bytes(static_cast<uint64_t>(n));
        }
        ::close(fd);
        out.assetDigests.push_back(plain.Final());
    }
    w.Close();
    out.size = w.size();
    out.sha256 = w.Digest();
    fs::path final = primary / PackageManifest::BundleFilePath(db.name, out.sha256);
    fs::create_directories(final.parent_path());
    fs::rename(tmp, final);
    progress.Bundle();
    return out;
}

}  // namespace

PackBuilder::Result PackBuilder::Build(const Options& o) {
    if (!o.serverRoot && !o.builtinRoot)
        throw AssetError("nothing to build: give a server root or a built-in root");
    PackDescription d = PackDescription::Load(o.description, o.assetsRoot);
    std::string version = o.version ? *o.version : d.version;
    if (version.empty())
        throw AssetError("no version: give one in the pack description or on the command line");
    if (!NameRules::IsSafeToken(version)) throw AssetError("version \"" + version + "\" is not a safe name");
    Ed25519::PublicHexOf(o.privateKeyPem);  // fails early on a bad key
    unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());

    fs::path builtinPkg;
    if (o.builtinRoot) builtinPkg = *o.builtinRoot / AssetSystem::BuiltinFolderName() / d.package;
    // Bundles are written into the server root when there is one, else straight into the built-in package.
    fs::path primary = o.serverRoot ? *o.serverRoot : builtinPkg.parent_path() / (d.package + TempName());
    fs::create_directories(primary / "bundles");

    // The archive tables need every asset's size; the progress needs their total first.
    std::vector<std::vector<BundleArchive::Entry>> entries(d.bundles.size());
    ParallelFor(d.bundles.size(), threads, [&](size_t i) {
        entries[i].reserve(d.bundles[i].assets.size());
        for (auto& a : d.bundles[i].assets) entries[i].push_back({a, 0, fs::file_size(d.assetsRoot / a)});
    });
    uint64_t total = 0;
    for (auto& list : entries)
        for (auto& e : list) total += e.size;

    const auto key = *Ed25519::ParsePublicKey(Ed25519::PublicHexOf(o.privateKeyPem));
    std::vector<PackBase> bases;
    if (!o.bases.empty()) {
        if (!o.serverRoot) throw AssetError("deltas are made for a server root: give one with the bases");
        if (o.bases.size() > PackageManifest::kMaxDeltasPerBundle)
            throw AssetError("more than " + std::to_string(PackageManifest::kMaxDeltasPerBundle) + " bases");
        for (auto& b : o.bases) bases.push_back(PackBase::Load(b, d.package, key));
    }
    TransferBuilder transfers(bases, [&](const std::string& rel, std::span<const uint8_t> bytes) {
        WriteRenamed(*o.serverRoot / rel, bytes);
    });

    ProgressCounter progress(o, total, d.bundles.size());
    std::vector<PackedBundle> packed(d.bundles.size());
    std::vector<TransferBuilder::Outcome> outcomes(d.bundles.size());
    ParallelFor(d.bundles.size(), threads, [&](size_t i) {
        thread_local std::vector<uint8_t> kept;
        packed[i] =
            PackBundle(d, d.bundles[i], entries[i], primary, progress, o.serverRoot ? &kept : nullptr);
        if (!o.serverRoot) return;
        // A large bundle is mapped from the file as written, not read into a buffer of its size.
        std::span<const uint8_t> stored = kept;
        MappedFile mapped;
        if (packed[i].size != kept.size()) {
            MappedFile::Open(primary / PackageManifest::BundleFilePath(d.bundles[i].name, packed[i].sha256),
                             mapped)
                .ThrowIfError();
            stored = mapped.bytes();
        }
        outcomes[i] = transfers.Build(d.bundles[i].name, packed[i].sha256, stored);
    });

    PackageManifest::Draft m;
    m.package = d.package;
    m.version = version;
    for (size_t i = 0; i < d.bundles.size(); ++i) {
        auto& db = d.bundles[i];
        PackageManifest::Draft::Bundle mb;
        mb.name = db.name;
        mb.scramble = db.scramble;
        mb.size = packed[i].size;
        mb.sha256 = packed[i].sha256;
        for (auto& t : db.tags) {
            auto it = std::find(m.tags.begin(), m.tags.end(), t);
            if (it == m.tags.end()) it = m.tags.insert(m.tags.end(), t);
            mb.tags.push_back(static_cast<uint32_t>(it - m.tags.begin()));
        }
        mb.compressed = outcomes[i].compressed;
        mb.deltas = std::move(outcomes[i].deltas);
        m.bundles.push_back(std::move(mb));
        uint32_t index = static_cast<uint32_t>(m.bundles.size() - 1);
        for (size_t k = 0; k < db.assets.size(); ++k)
            m.assets.push_back({db.assets[k], index, packed[i].assetDigests[k]});
    }
    packed.clear();

    Result r;
    if (o.serverRoot) {
        r.bases.resize(bases.size());
        for (size_t k = 0; k < bases.size(); ++k) {
            r.bases[k].path = bases[k].path().string();
            r.bases[k].version = bases[k].version();
        }
        for (size_t i = 0; i < m.bundles.size(); ++i) {
            const auto& b = m.bundles[i];
            r.compressedCount += b.compressed ? 1 : 0;
            r.compressedBytes += b.compressed ? b.compressed->size : 0;
            r.compressedPlainBytes += b.compressed ? b.size : 0;
            r.transferBytes += b.compressed ? b.compressed->size : b.size;
            r.deltaCount += b.deltas.size();
            for (auto& delta : b.deltas) r.deltaBytes += delta.size;
            for (size_t k = 0; k < bases.size(); ++k) {
                const auto& per = outcomes[i].perBase[k];
                r.bases[k].changedBundles += per.changed ? 1 : 0;
                r.bases[k].deltas += per.delta ? 1 : 0;
                r.bases[k].fullBytes += per.fullBytes;
                r.bases[k].deltaBytes += per.deltaBytes;
            }
        }
    }
    outcomes.clear();

    // Format 2 for every reader built before format 3 (the plain file also for the built-in
    // package); format 3, which adds the transfer forms and deltas, for this build's devices.
    m.format = PackageManifest::kFormat;
    auto body = m.Body();
    auto manifestFile = SignedFile::Seal(SignedFile::Kind::Manifest, body, o.privateKeyPem);
    // What devices of this build fetch from the server; the built-in package keeps the plain form.
    std::vector<uint8_t> compressedFile, manifest3File, body3;
    uint64_t manifest3BodySize = 0;
    if (o.serverRoot) {
        m.format = PackageManifest::kFormat3;
        body3 = m.Body();
        manifest3BodySize = body3.size();
        // Both at once: at this level zstd gives a manifest of less than 32 MiB one worker only.
        ParallelFor(2, 2, [&](size_t k) {
            (k == 0 ? compressedFile : manifest3File) =
                SignedFile::SealCompressed(SignedFile::Kind::Manifest, k == 0 ? body : body3, o.privateKeyPem,
                                           kManifestCompressionLevel, std::max(1u, threads / 2));
        });
    }
    body = {};
    VersionFile v;
    // Each build into a root is a new publication; the built-in package carries the number of the
    // root it was built with.
    if (o.publication)
        v.publication = *o.publication;
    else if (o.serverRoot)
        v.publication = PublicationOf(*o.serverRoot / VersionFile::FileName(d.package)) + 1;
    else
        v.publication = PublicationOf(builtinPkg / VersionFile::FileName(d.package)) + 1;
    if (o.serverRoot) {
        uint64_t current = PublicationOf(*o.serverRoot / VersionFile::FileName(d.package));
        if (v.publication <= current)
            throw AssetError("publication " + std::to_string(v.publication) + " is not above publication " +
                             std::to_string(current) + " of the server root (devices would refuse it)");
    }
    v.package = d.package;
    v.version = version;
    v.manifestFile = VersionFile::ManifestFileName(d.package, version);
    v.manifestSize = manifestFile.size();
    v.manifestSha256 = Engine::Sha256::Of(manifestFile);
    if (o.serverRoot)
        v.compressedManifest =
            VersionFile::Compressed{VersionFile::CompressedManifestFileName(d.package, version),
                                    compressedFile.size(), Engine::Sha256::Of(compressedFile)};
    if (o.serverRoot)
        v.manifest3 =
            VersionFile::Manifest3{VersionFile::Manifest3FileName(d.package, version), manifest3File.size(),
                                   Engine::Sha256::Of(manifest3File), manifest3BodySize};
    // Deltas give the plain signed file of the format-3 body that this build's devices would
    // otherwise fetch compressed, and are listed only where they are smaller than that.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> deltaFiles;
    if (o.serverRoot) {
        const auto target = SignedFile::Seal(SignedFile::Kind::Manifest, body3, o.privateKeyPem);
        for (auto& base : DeltaBases(*o.serverRoot, bases, d.package, version, o.manifestDeltaBases, key)) {
            for (auto& baseBody : base.bodies) {
                auto delta = ManifestDelta::Make(target, baseBody, kManifestDeltaLevel, threads);
                if (delta.size() >= manifest3File.size()) continue;
                VersionFile::Delta entry{
                    base.version,  Engine::Sha256::Of(baseBody), {}, delta.size(), Engine::Sha256::Of(delta),
                    target.size(), Engine::Sha256::Of(target)};
                entry.file = VersionFile::ManifestDeltaFileName(d.package, version, entry.sha256);
                deltaFiles.emplace_back(entry.file, std::move(delta));
                v.manifestDeltas.push_back(std::move(entry));
            }
        }
    }
    auto versionFile = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), o.privateKeyPem);

    r.package = d.package;
    r.version = version;
    r.bundleCount = m.bundles.size();
    r.manifestSha256 = v.manifestSha256;
    r.publication = v.publication;
    for (auto& b : m.bundles) r.bundleBytes += b.size;

    if (o.serverRoot) {
        fs::path mpath = *o.serverRoot / v.manifestFile;
        if (fs::exists(mpath) && !o.force && ReadWhole(mpath) != manifestFile)
            throw AssetError("the server root already has a different manifest of version " + version +
                             " (build a new version, or force the replacement)");
        WriteWhole(mpath, manifestFile);
        WriteWhole(*o.serverRoot / v.compressedManifest->file, compressedFile);
        WriteWhole(*o.serverRoot / v.manifest3->file, manifest3File);
        for (auto& [name, bytes] : deltaFiles) WriteWhole(*o.serverRoot / name, bytes);
        WriteWhole(*o.serverRoot / VersionFile::FileName(d.package), versionFile);
    }
    if (o.builtinRoot) {
        fs::path staging = builtinPkg.parent_path() / (d.package + TempName() + "-new");
        fs::remove_all(staging);
        std::atomic<size_t> copied{0};
        ParallelFor(d.bundles.size(), threads, [&](size_t i) {
            if (!d.IsBuiltin(d.bundles[i])) return;
            std::string rel = PackageManifest::BundleFilePath(m.bundles[i].name, m.bundles[i].sha256);
            CopyInto(primary / rel, staging / rel);
            ++copied;
        });
        r.builtinCount = copied;
        WriteWhole(staging / v.manifestFile, manifestFile);
        WriteWhole(staging / VersionFile::FileName(d.package), versionFile);
        fs::remove_all(builtinPkg);
        fs::rename(staging, builtinPkg);
        if (!o.serverRoot) fs::remove_all(primary);
    }
    return r;
}

}  // namespace Assets
