/*
 * Keeps one record per path of a file that was checked, and hands it out only while the caller's
 * identity and digest both equal the stored ones. A caller passes the result of IdentityOf to Add
 * or Find, then looks up assets in the mark it gets back with Entry.
 */
#include "platform/assets/VerifiedBundles.h"

#include <sys/stat.h>

#include <algorithm>

namespace Assets {

std::optional<VerifiedBundles::Identity> VerifiedBundles::IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

const VerifiedBundles::Mark* VerifiedBundles::Find(const std::string& path, const Identity& identity,
                                                   const Engine::Sha256::Digest& sha256) const {
    auto it = marks_.find(path);
    if (it == marks_.end() || it->second.identity != identity || it->second.sha256 != sha256) return nullptr;
    return &it->second;
}

void VerifiedBundles::Add(const std::string& path, Identity identity, const Engine::Sha256::Digest& sha256,
                          std::vector<BundleArchive::Entry> table) {
    // Entry runs a binary search on the path, so the table has to be in this order before it is
    // stored.
    std::sort(table.begin(), table.end(), [](auto& a, auto& b) { return a.path < b.path; });
    // Adding a path again replaces its earlier mark, table included.
    marks_[path] = Mark{identity, sha256, std::move(table)};
}

const BundleArchive::Entry* VerifiedBundles::Entry(const Mark& mark, const std::string& assetPath) {
    auto it =
        std::lower_bound(mark.table.begin(), mark.table.end(), assetPath,
                         [](const BundleArchive::Entry& e, const std::string& p) { return e.path < p; });
    return it != mark.table.end() && it->path == assetPath ? &*it : nullptr;
}

}  // namespace Assets
