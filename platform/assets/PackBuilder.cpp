#include "platform/assets/PackBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/PackDescription.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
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
    void Put(const uint8_t* data, size_t n) {
        const uint8_t* out = data;
        if (kind_ == ScrambleKind::Stream) {
            scratch_.assign(data, data + n);
            for (auto& b : scratch_) b ^= key_;
            out = scratch_.data();
        }
        hash_.Update(out, n);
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

    fs::path builtinPkg;
    if (o.builtinRoot) builtinPkg = *o.builtinRoot / AssetSystem::BuiltinFolderName() / d.package;
    // Bundles are written into the server root when there is one, else straight into the built-in package.
    fs::path primary = o.serverRoot ? *o.serverRoot : builtinPkg.parent_path() / (d.package + TempName());
    fs::create_directories(primary / "bundles");

    uint64_t total = 0, done = 0;
    for (auto& b : d.bundles)
        for (auto& a : b.assets) total += fs::file_size(d.assetsRoot / a);

    PackageManifest m;
    m.package = d.package;
    m.version = version;
    std::vector<uint8_t> buffer(1 << 20);
    for (auto& db : d.bundles) {
        PackageManifest::Bundle mb;
        mb.name = db.name;
        mb.scramble = db.scramble;
        for (auto& t : db.tags) {
            auto it = std::find(m.tags.begin(), m.tags.end(), t);
            if (it == m.tags.end()) it = m.tags.insert(m.tags.end(), t);
            mb.tags.push_back(static_cast<uint32_t>(it - m.tags.begin()));
        }
        std::vector<BundleArchive::Entry> entries;
        for (auto& a : db.assets) entries.push_back({a, 0, fs::file_size(d.assetsRoot / a)});
        auto header = BundleArchive::BuildHeader(entries);

        fs::path tmp = primary / "bundles" / TempName();
        std::vector<Engine::Sha256::Digest> assetDigests;
        {
            BundleWriter w(tmp, db.scramble, d.streamKey.value_or(0));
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
                        throw AssetError("cannot read " + src.string() +
                                         ": it changed while the pack was built");
                    }
                    plain.Update(buffer.data(), static_cast<size_t>(n));
                    w.Put(buffer.data(), static_cast<size_t>(n));
                    left -= static_cast<uint64_t>(n);
                    done += static_cast<uint64_t>(n);
                    if (o.progress) o.progress(done, total);
                }
                ::close(fd);
                assetDigests.push_back(plain.Final());
            }
            w.Close();
            mb.size = w.size();
            mb.sha256 = w.Digest();
        }
        fs::path final = primary / mb.FilePath();
        fs::create_directories(final.parent_path());
        fs::rename(tmp, final);
        m.bundles.push_back(std::move(mb));
        uint32_t index = static_cast<uint32_t>(m.bundles.size() - 1);
        for (size_t i = 0; i < db.assets.size(); ++i)
            m.assets.push_back({db.assets[i], index, assetDigests[i]});
    }
    m.Index();

    auto manifestFile = SignedFile::Seal(SignedFile::Kind::Manifest, m.Body(), o.privateKeyPem);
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
    auto versionFile = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), o.privateKeyPem);

    Result r;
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
        WriteWhole(*o.serverRoot / VersionFile::FileName(d.package), versionFile);
    }
    if (o.builtinRoot) {
        fs::path staging = builtinPkg.parent_path() / (d.package + TempName() + "-new");
        fs::remove_all(staging);
        for (size_t i = 0; i < d.bundles.size(); ++i) {
            if (!d.IsBuiltin(d.bundles[i])) continue;
            CopyInto(primary / m.bundles[i].FilePath(), staging / m.bundles[i].FilePath());
            ++r.builtinCount;
        }
        WriteWhole(staging / v.manifestFile, manifestFile);
        WriteWhole(staging / VersionFile::FileName(d.package), versionFile);
        fs::remove_all(builtinPkg);
        fs::rename(staging, builtinPkg);
        if (!o.serverRoot) fs::remove_all(primary);
    }
    return r;
}

}  // namespace Assets
