#pragma once
// The local cache of one package in host play mode:
//   <root>/bundles/<name>_<sha256>   checked bundle files (created by rename only)
//   <root>/temp/<name>_<sha256>.part partial downloads, resumed when they exist (of a bundle's
//                                    frame: <name>_<sha256>.zst.part; of a delta:
//                                    deltas/<name>_<base sha256>_<sha256>.zst.part)
//   <root>/temp/<name>_<sha256>.build a bundle being built from its frame or a delta
//   <root>/manifests/<package>_<version>.manifest  signed manifests as downloaded
//   <root>/active.version            the version the package uses (written atomically)
//   <root>/publication              the highest version-file publication accepted (text)
//   <root>/lock                     held by the one process that uses this cache (CacheLock)
// Owned by its ResourcePackage. Paths are pure; file access may happen on any thread, but only
// one cleanup runs at a time. What syncs to disk or lists a folder never runs on the main thread
// (a frame would wait on the disk): those calls throw AssetError there.
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/PackageManifest.h"

namespace Assets {

class CacheStore {
  public:
    CacheStore(std::filesystem::path root, std::string package);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path BundlePath(const PackageManifest::Bundle& b) const { return root_ / b.FilePath(); }
    // Named after the bundle and its hash, so a partial file is only ever resumed for the same bytes.
    std::filesystem::path TempPath(const PackageManifest::Bundle& b) const {
        return root_ / "temp" / (b.FilePath().substr(sizeof("bundles/") - 1) + ".part");
    }
    std::filesystem::path ManifestPath(const std::string& version) const;
    // Beside the manifest: the hex of PackageManifest::publishedAs that it was saved with.
    std::filesystem::path ManifestMarkPath(const std::string& version) const;

    // The same paths as plain text, from the bundle's FilePath(): cheap enough for manifests of
    // many thousands of bundles.
    std::string BundleFile(const std::string& filePath) const { return rootText_ + "/" + filePath; }
    std::string TempFile(const std::string& filePath) const {
        return rootText_ + "/temp/" + filePath.substr(sizeof("bundles/") - 1) + ".part";
    }
    // The partial file of a transfer of `serverPath` (a file below the resource root: a bundle,
    // its frame "bundles/..." or a delta "deltas/..."), relative to the root: "temp/<path below
    // bundles/>.part" or "temp/deltas/<...>.part". Named after what travels, so a partial file is
    // only ever resumed for the same bytes.
    static std::string TempRelative(const std::string& serverPath) {
        if (serverPath.rfind("bundles/", 0) == 0)
            return "temp/" + serverPath.substr(sizeof("bundles/") - 1) + ".part";
        return "temp/" + serverPath + ".part";
    }
    std::string TempFileOf(const std::string& serverPath) const {
        return rootText_ + "/" + TempRelative(serverPath);
    }
    // Where the plain bytes of bundle file `filePath` are built from its frame or a delta.
    std::string BuildFile(const std::string& filePath) const {
        return rootText_ + "/temp/" + filePath.substr(sizeof("bundles/") - 1) + ".build";
    }

    // A bundle counts as cached when its file is there with the manifest's size (files only enter
    // the cache checked, and raw-file loads check the hash again).
    bool IsCached(const PackageManifest::Bundle& b) const { return IsCachedAt(b.FilePath(), b.size); }
    bool IsCachedAt(const std::string& filePath, uint64_t size) const;
    std::optional<std::string> LoadActiveVersion() const;
    // Throws std::runtime_error when the file cannot be written. Not on the main thread.
    void SaveActiveVersion(const std::string& version) const;
    // The manifest, then the mark of what the version file published it as (when known, else any
    // old mark goes): a process that ends between the two leaves a mark that does not match the
    // offer, so the manifest is fetched once more rather than kept on a mark that is not its own.
    void SaveManifest(const std::string& version, const std::vector<uint8_t>& file,
                      const std::optional<Engine::Sha256::Digest>& publishedAs = std::nullopt) const;
    // The mark of the cached manifest of `version`; none when absent or unreadable.
    std::optional<Engine::Sha256::Digest> LoadManifestMark(const std::string& version) const;

    // Saving the active version (and the publication number) ahead, in two steps: Stage* write
    // and sync a hidden file beside active.version (or publication) and return its path, not on the
    // main thread; Commit* rename it into place: the cache writes allowed on the main thread (a
    // rename waits on no disk sync), made durable later by SyncRoot (not on the main thread).
    // Only PublicationRecord stages and commits the publication number (it keeps the rule). A
    // staged file that is not committed is removed with DiscardStaged; RemoveStaleStaged removes
    // those a killed process left (not on the main thread). Stage* and Commit* throw
    // std::runtime_error.
    std::filesystem::path StageActiveVersion(const std::string& version) const;
    void CommitActiveVersion(const std::filesystem::path& staged) const;
    std::filesystem::path StagePublication(uint64_t n) const;
    void CommitPublication(const std::filesystem::path& staged) const;
    void SyncRoot() const;
    static void DiscardStaged(const std::filesystem::path& staged) noexcept;
    void RemoveStaleStaged() const;

    // Every regular file below <root>/<sub>, by its path relative to the root (the form of
    // Bundle::FilePath(), e.g. "bundles/ui/main_<hex>") with its size and the disk space it takes:
    // one pass over the folder. A missing folder gives none. Not on the main thread.
    struct FileInfo {
        uint64_t size = 0;
        uint64_t allocated = 0;
    };
    std::unordered_map<std::string, FileInfo> ListFiles(const std::string& sub) const;

    // The highest publication number of a version file this device has recorded (0 when none).
    uint64_t LoadHighestPublication() const;

    // Throws AssetError naming `what` when called on the main thread.
    static void RequireBackground(const char* what);

    // The one way a downloaded file enters the cache: its checked temporary file renamed to its
    // cache path (the folder made again when a clean-up took it). Empty on success, else the
    // reason. Helper and hashing threads.
    static std::string MoveIntoCache(const std::string& temp, const std::string& final);
    // A checked file kept in memory entering the cache complete: an unnamed file in the folder of
    // `final` linked under its name once written (one directory operation; a killed process leaves
    // nothing), or, where the file system has no unnamed files, written to `temp` and moved in as
    // above. Empty on success, else the reason. Hashing threads.
    static std::string StoreIntoCache(const std::string& temp, const std::string& final,
                                      const std::vector<uint8_t>& bytes);

    struct CleanupResult {
        size_t removedFiles = 0;
        uint64_t removedBytes = 0;
        std::vector<std::string> errors;
    };
    // Removes every bundle, partial download and manifest that `keep` does not use (the partial
    // downloads of its bundles' frames and deltas stay; half-built bundles go, as a build starts
    // afresh).
    CleanupResult RemoveUnused(const PackageManifest& keep) const;
    // Whether the cache holds a file that `keep` does not use (what RemoveUnused would remove but
    // for folders left empty, which go with the next clean-up that removes a file), from one pass
    // over the folders; removes nothing. Not on the main thread.
    bool HasUnused(const PackageManifest& keep) const;

  private:
    std::filesystem::path root_;
    std::string rootText_;
    std::string package_;
};

}  // namespace Assets
