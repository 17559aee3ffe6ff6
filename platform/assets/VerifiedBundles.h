#pragma once
// The bundle files this run has read whole and found to match their manifest entries, each with the
// table of its content, so that a later raw-file load from the same bundle reads only its asset's
// bytes instead of reading and hashing the whole file again (a game module and its metadata files
// share one bundle of several megabytes). A mark holds for the file as it was checked: it keeps the
// file's identity (device, inode, size, modification time) and the manifest's SHA-256, and a file
// that has been replaced or rewritten since no longer matches it. Owned by its ResourcePackage;
// main thread only, like the package.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/BundleArchive.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class VerifiedBundles {
  public:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    // The identity of the regular file at path; none when it cannot be read as one.
    static std::optional<Identity> IdentityOf(const std::string& path);

    struct Mark {
        Identity identity;
        Engine::Sha256::Digest sha256{};
        std::vector<BundleArchive::Entry> table;  // sorted by path
    };
    // The mark of the file at path when it was checked with this identity against this digest;
    // null otherwise. The pointer is valid until the next Add or Forget.
    const Mark* Find(const std::string& path, const Identity& identity,
                     const Engine::Sha256::Digest& sha256) const;
    // Records that the file at path, with that identity, matched sha256 and holds `table`.
    void Add(const std::string& path, Identity identity, const Engine::Sha256::Digest& sha256,
             std::vector<BundleArchive::Entry> table);
    void Forget(const std::string& path) { marks_.erase(path); }
    // The entry of a marked table for an asset path; null when the bundle does not hold it.
    static const BundleArchive::Entry* Entry(const Mark& mark, const std::string& assetPath);

  private:
    std::unordered_map<std::string, Mark> marks_;
};

}  // namespace Assets
