/*
 * Maps the bundles, manifests and small state files of one package to paths below its cache root,
 * and reads, writes, lists and cleans them there. State files go through Engine::AtomicFile,
 * either in one step or staged first and committed later; bundles enter through StoreIntoCache or
 * MoveIntoCache. The loaders answer none or 0 for a missing or unreadable file instead of
 * throwing. HasUnused and RemoveUnused both compare the folders with a manifest, the first
 * stopping at the first unused file, the second deleting. The calls that stage, save, list or
 * clean start with RequireBackground.
 */
#include "platform/assets/CacheStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/assets/AssetError.h"
#include "platform/assets/Files.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Hex.h"
#include "platform/engine/MainThread.h"

namespace fs = std::filesystem;

namespace Assets {

CacheStore::CacheStore(fs::path root, std::string package)
    : root_(std::move(root)), rootText_(root_.string()), package_(std::move(package)) {}

fs::path CacheStore::ManifestPath(const std::string& version) const {
    return root_ / "manifests" / VersionFile::ManifestFileName(package_, version);
}

fs::path CacheStore::ManifestMarkPath(const std::string& version) const {
    return root_ / "manifests" / (VersionFile::ManifestFileName(package_, version) + ".published");
}

bool CacheStore::IsCachedAt(const std::string& filePath, uint64_t size) const {
    return Files::IsFileOfSize(BundleFile(filePath), size);
}

std::optional<std::string> CacheStore::LoadActiveVersion() const {
    std::error_code ec;
    // A first run has no such file, so that case is answered here without going through an
    // exception.
    if (!fs::exists(root_ / "active.version", ec)) return std::nullopt;
    try {
        std::string v = Engine::AtomicFile::Read(root_ / "active.version");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        // The version becomes part of file names (ManifestPath), so a text that does not pass is
        // treated like no version at all. A file holding "1.2.0" and a line end arrives here as
        // "1.2.0".
        if (!NameRules::IsSafeToken(v)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void CacheStore::RequireBackground(const char* what) {
    if (Engine::MainThread::IsMainThread())
        throw AssetError(std::string(what) + " must not run on the main thread (it waits on the disk)");
}

void CacheStore::SaveActiveVersion(const std::string& version) const {
    RequireBackground("saving the active version");
    fs::create_directories(root_);
    Engine::AtomicFile::Write(root_ / "active.version", version + "\n");
}

std::filesystem::path CacheStore::StageActiveVersion(const std::string& version) const {
    RequireBackground("staging the active version");
    fs::create_directories(root_);
    return Engine::AtomicFile::Stage(root_ / "active.version", version + "\n");
}

void CacheStore::CommitActiveVersion(const std::filesystem::path& staged) const {
    Engine::AtomicFile::Commit(staged, root_ / "active.version");
}

std::filesystem::path CacheStore::StagePublication(uint64_t n) const {
    RequireBackground("staging the publication number");
    fs::create_directories(root_);
    return Engine::AtomicFile::Stage(root_ / "publication", std::to_string(n) + "\n");
}

void CacheStore::CommitPublication(const std::filesystem::path& staged) const {
    Engine::AtomicFile::Commit(staged, root_ / "publication");
}

void CacheStore::SyncRoot() const {
    RequireBackground("syncing the cache folder");
    Engine::AtomicFile::SyncFolder(root_);
}

void CacheStore::DiscardStaged(const std::filesystem::path& staged) noexcept {
    Engine::AtomicFile::Discard(staged);
}

void CacheStore::RemoveStaleStaged() const {
    RequireBackground("listing the cache");
    // Staged files are recognised by their name prefix alone, so one still waiting for its commit
    // would be removed as well.
    const std::string active = Engine::AtomicFile::StagedPrefix(root_ / "active.version");
    const std::string publication = Engine::AtomicFile::StagedPrefix(root_ / "publication");
    std::error_code ec;
    for (auto it = fs::directory_iterator(root_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(active, 0) == 0 || name.rfind(publication, 0) == 0) fs::remove(it->path(), ec);
    }
}

void CacheStore::SaveManifest(const std::string& version, const std::vector<uint8_t>& file,
                              const std::optional<Engine::Sha256::Digest>& publishedAs) const {
    RequireBackground("saving a manifest");
    fs::create_directories(root_ / "manifests");
    Engine::AtomicFile::Write(ManifestPath(version),
                              std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    if (publishedAs) {
        Engine::AtomicFile::Write(ManifestMarkPath(version), Engine::Hex::Encode(*publishedAs) + "\n");
    } else {
        std::error_code ec;
        fs::remove(ManifestMarkPath(version), ec);
    }
}

std::optional<Engine::Sha256::Digest> CacheStore::LoadManifestMark(const std::string& version) const {
    try {
        std::error_code ec;
        if (!fs::exists(ManifestMarkPath(version), ec)) return std::nullopt;
        std::string hex = Engine::AtomicFile::Read(ManifestMarkPath(version));
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        auto bytes = Engine::Hex::Decode(hex);
        Engine::Sha256::Digest d{};
        // A SHA-256 digest is 32 bytes, so the mark must decode to exactly that. A shorter or
        // longer one counts as none; without the test a longer one would be copied past the end of
        // d.
        if (!bytes || bytes->size() != d.size()) return std::nullopt;
        std::copy(bytes->begin(), bytes->end(), d.begin());
        return d;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// One readdir pass per folder, sizes from fstatat relative to the open folder (no path lookups).
void ListInto(int dirFd, const std::string& prefix,
              std::unordered_map<std::string, CacheStore::FileInfo>& out) {
    // On success the stream owns dirFd and closedir closes it; on failure it is still ours, hence
    // the close before the return. Either way the caller must not use dirFd after the call.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems leave d_type unknown, so fstatat decides what the entry is. Links,
        // sockets and other kinds skip this block with isDir false and are left out below.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_DIR || e->d_type == DT_REG) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            isDir = S_ISDIR(st.st_mode);
            if (!isDir) {
                // st_blocks counts units of 512 bytes whatever the block size of the file system:
                // a 5000-byte file on two 4096-byte blocks has st_blocks 16, so allocated is 8192
                // while size is 5000.
                if (S_ISREG(st.st_mode))
                    out.emplace(prefix + std::string(name),
                                CacheStore::FileInfo{static_cast<uint64_t>(st.st_size),
                                                     static_cast<uint64_t>(st.st_blocks) * 512});
                continue;
            }
        }
        if (!isDir) continue;
        // O_NOFOLLOW makes the open fail if the folder was swapped for a link after fstatat. A
        // folder that cannot be opened is left out of the list without an error.
        int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub >= 0) ListInto(sub, prefix + std::string(name) + "/", out);
    }
    ::closedir(dir);
}

}  // namespace

std::unordered_map<std::string, CacheStore::FileInfo> CacheStore::ListFiles(const std::string& sub) const {
    RequireBackground("listing the cache");
    std::unordered_map<std::string, FileInfo> out;
    int fd = ::open((rootText_ + "/" + sub).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ListInto(fd, sub + "/", out);
    return out;
}

uint64_t CacheStore::LoadHighestPublication() const {
    std::error_code ec;
    if (!fs::exists(root_ / "publication", ec)) return 0;
    try {
        std::string text = Engine::AtomicFile::Read(root_ / "publication");
        size_t used = 0;
        uint64_t n = std::stoull(text, &used);
        return n;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string CacheStore::MoveIntoCache(const std::string& temp, const std::string& final) {
    std::error_code ec;
    fs::rename(temp, final, ec);
    // The same error comes when temp itself is missing; then the second rename fails too and its
    // reason is returned. That rename also overwrites whatever create_directories left in ec.
    if (ec == std::errc::no_such_file_or_directory) {  // a clean-up took the empty folder
        fs::create_directories(fs::path(final).parent_path(), ec);
        fs::rename(temp, final, ec);
    }
    if (ec) return "cannot move " + temp + " into the cache: " + ec.message();
    return {};
}

std::string CacheStore::StoreIntoCache(const std::string& temp, const std::string& final,
                                       const std::vector<uint8_t>& bytes) {
    if (Files::LinkUnnamed(final, bytes)) return {};
    // Reads errno when it is called, not here, so errno must still hold the failing call's value
    // at each use.
    auto cannotWrite = [&] { return "cannot write " + temp + ": " + std::strerror(errno); };
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {  // a clean-up took the empty folder
        std::error_code ec;
        fs::create_directories(fs::path(temp).parent_path(), ec);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) return cannotWrite();
    bool written = Files::WriteAll(fd, bytes.data(), bytes.size());
    int savedErrno = errno;
    // close() can report a write that failed late, so its failure counts as a failed write. When
    // WriteAll has already failed, its errno is kept, since that is the cause.
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        errno = savedErrno;
        return cannotWrite();
    }
    return MoveIntoCache(temp, final);
}

bool CacheStore::HasUnused(const PackageManifest& keep) const {
    RequireBackground("looking for unused cache files");
    // Each file's name is looked up in the manifest, so the check holds no set of every path (it runs
    // beside a start whose memory is mostly the manifest). "<name>_<sha256 hex>", in temp/ with
    // ".part" after it: the cache's only names besides the manifest's.
    auto usedName = [&](std::string_view rel, std::string_view suffix) {
        // After the suffix, '_' and 64 hex digits must still fit, which also keeps the
        // subtractions below from wrapping. "ui/main_" plus 64 digits has 72 characters, so the
        // name is the first 72 - 65 = 7, "ui/main", and rel[7] is the '_'.
        if (rel.size() < suffix.size() + 65 || rel.substr(rel.size() - suffix.size()) != suffix) return false;
        rel.remove_suffix(suffix.size());
        // A known name is not enough: with another hash the file holds other bytes than the bundle
        // in keep and counts as unused.
        const auto b = keep.FindBundle(rel.substr(0, rel.size() - 65));
        return b && rel[rel.size() - 65] == '_' &&
               rel.substr(rel.size() - 64) == Engine::Hex::Encode(b->sha256);
    };
    const std::string manifest = ManifestPath(keep.version).lexically_normal().string();
    const std::string mark = ManifestMarkPath(keep.version).lexically_normal().string();
    for (const char* sub : {"bundles", "temp", "manifests"}) {
        fs::path dir = root_ / sub;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        const std::string_view suffix = std::string_view(sub) == "temp" ? ".part" : "";
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory()) continue;
            const std::string path = it->path().lexically_normal().string();
            const bool used = std::string_view(sub) == "manifests"
                                  ? path == manifest || path == mark
                                  : usedName(std::string_view(path).substr(dir.string().size() + 1), suffix);
            // One unused file settles the answer, so the rest of the folders is not read.
            if (!used) return true;
        }
        if (ec) return true;  // the clean-up will report what it cannot list
    }
    return false;
}

CacheStore::CleanupResult CacheStore::RemoveUnused(const PackageManifest& keep) const {
    RequireBackground("cleaning the cache");
    CleanupResult r;
    std::unordered_set<std::string> used;
    // The partial files of a bundle's compressed form and deltas, by the bundle they make: one that
    // outlived its bundle's arrival (a process killed between the two) goes.
    std::unordered_map<std::string, std::string> partialOf;
    used.reserve(keep.bundles().size() * 2 + 1);
    for (uint32_t i = 0; i < keep.bundles().size(); ++i) {
        const auto b = keep.bundles()[i];
        // Paths are compared as text, so both sides go through lexically_normal: "cache/./temp/x"
        // and "cache/temp/x" become the same key.
        std::string bundle = BundlePath(b).lexically_normal().string();
        used.insert(bundle);
        used.insert(TempPath(b).lexically_normal().string());
        if (b.compressed)
            partialOf.emplace((root_ / TempRelative(b.CompressedFilePath())).lexically_normal().string(),
                              bundle);
        for (const auto& d : keep.deltasOf(i))
            partialOf.emplace((root_ / TempRelative(d.FilePath())).lexically_normal().string(), bundle);
    }
    // A path in used stays. The partial file of a frame or delta stays only while the bundle it
    // would make is missing, so that its transfer can resume; once that bundle is on disk, the
    // partial file is removed.
    auto kept = [&](const std::string& path) {
        if (used.count(path)) return true;
        auto it = partialOf.find(path);
        std::error_code e;
        return it != partialOf.end() && !fs::exists(it->second, e);
    };
    used.insert(ManifestPath(keep.version).lexically_normal().string());
    used.insert(ManifestMarkPath(keep.version).lexically_normal().string());
    for (const char* sub : {"bundles", "temp", "manifests"}) {
        fs::path dir = root_ / sub;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        // Paths are gathered first and removed after the walk, since deleting entries under a
        // running directory iterator leaves open what the walk still returns.
        std::vector<fs::path> doomed;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory()) continue;
            if (!kept(it->path().lexically_normal().string())) doomed.push_back(it->path());
        }
        // A listing that broke off still lets the files found so far be removed; the recorded
        // error then makes CacheCleanupOperation::Finish fail.
        if (ec) r.errors.push_back("cannot list " + dir.string() + ": " + ec.message());
        for (auto& p : doomed) {
            std::error_code e;
            auto size = fs::file_size(p, e);
            // remove() returns false without an error when the file is already gone, which is
            // neither counted nor reported.
            if (fs::remove(p, e)) {
                ++r.removedFiles;
                r.removedBytes += e ? 0 : size;
            } else if (e) {
                r.errors.push_back("cannot remove " + p.string() + ": " + e.message());
            }
        }
        // Folders left empty go too (bundle names may have folders).
        std::vector<fs::path> dirs;
        // This walk yields what lies below dir, so the bundles, temp and manifests folders
        // themselves stay even when empty.
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory()) dirs.push_back(it->path());
        // A folder's path is longer than its parent's, so longest first handles children before
        // parents: "temp/deltas/ui" goes before "temp/deltas", which may be empty only after that.
        std::sort(dirs.begin(), dirs.end(),
                  [](auto& a, auto& b) { return a.string().size() > b.string().size(); });
        for (auto& d : dirs) {
            std::error_code e;
            // Errors are ignored here: a folder that gains a file between the two calls simply
            // stays, as remove() does not delete a folder that has entries.
            if (fs::is_empty(d, e)) fs::remove(d, e);
        }
    }
    return r;
}

}  // namespace Assets
