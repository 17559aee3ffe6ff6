#include "platform/assets/CacheStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "platform/assets/NameRules.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/AtomicFile.h"

namespace fs = std::filesystem;

namespace Assets {

CacheStore::CacheStore(fs::path root, std::string package)
    : root_(std::move(root)), rootText_(root_.string()), package_(std::move(package)) {}

fs::path CacheStore::ManifestPath(const std::string& version) const {
    return root_ / "manifests" / VersionFile::ManifestFileName(package_, version);
}

bool CacheStore::IsCachedAt(const std::string& filePath, uint64_t size) const {
    struct stat st {};
    return ::stat(BundleFile(filePath).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == size;
}

std::optional<std::string> CacheStore::LoadActiveVersion() const {
    std::error_code ec;
    if (!fs::exists(root_ / "active.version", ec)) return std::nullopt;
    try {
        std::string v = Engine::AtomicFile::Read(root_ / "active.version");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        if (!NameRules::IsSafeToken(v)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void CacheStore::SaveActiveVersion(const std::string& version) const {
    fs::create_directories(root_);
    Engine::AtomicFile::Write(root_ / "active.version", version + "\n");
}

void CacheStore::SaveManifest(const std::string& version, const std::vector<uint8_t>& file) const {
    fs::create_directories(root_ / "manifests");
    Engine::AtomicFile::Write(ManifestPath(version),
                              std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

CacheStore::CleanupResult CacheStore::RemoveUnused(const PackageManifest& keep) const {
    CleanupResult r;
    std::unordered_set<std::string> used;
    used.reserve(keep.bundles.size() * 2 + 1);
    for (auto& b : keep.bundles) {
        used.insert(BundlePath(b).lexically_normal().string());
        used.insert(TempPath(b).lexically_normal().string());
    }
    used.insert(ManifestPath(keep.version).lexically_normal().string());
    for (const char* sub : {"bundles", "temp", "manifests"}) {
        fs::path dir = root_ / sub;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> doomed;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory()) continue;
            if (!used.count(it->path().lexically_normal().string())) doomed.push_back(it->path());
        }
        if (ec) r.errors.push_back("cannot list " + dir.string() + ": " + ec.message());
        for (auto& p : doomed) {
            std::error_code e;
            auto size = fs::file_size(p, e);
            if (fs::remove(p, e)) {
                ++r.removedFiles;
                r.removedBytes += e ? 0 : size;
            } else if (e) {
                r.errors.push_back("cannot remove " + p.string() + ": " + e.message());
            }
        }
        // Folders left empty go too (bundle names may have folders).
        std::vector<fs::path> dirs;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory()) dirs.push_back(it->path());
        std::sort(dirs.begin(), dirs.end(),
                  [](auto& a, auto& b) { return a.string().size() > b.string().size(); });
        for (auto& d : dirs) {
            std::error_code e;
            if (fs::is_empty(d, e)) fs::remove(d, e);
        }
    }
    return r;
}

}  // namespace Assets
