#pragma once
// The version file at the top of a resource root ("<package>.version"): which version the root
// offers now and the name, size and SHA-256 of that version's manifest. Its body is JSON inside a
// signed envelope (SignedFile). Plain value; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Ed25519.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class VersionFile {
  public:
    // Format 2 adds the publication number; format 1 files are still read (as publication 0).
    static constexpr uint64_t kFormat = 2;

    // Raised by respack at every publication to a resource root. A device refuses a version file
    // whose number is below the highest it has accepted, so an old, validly signed version file
    // cannot move it back to older content (a rollback is published as a new publication).
    uint64_t publication = 0;
    std::string package;
    std::string version;
    std::string manifestFile;  // "<package>_<version>.manifest"
    uint64_t manifestSize = 0;
    Engine::Sha256::Digest manifestSha256{};
    // The same manifest compressed ("<package>_<version>.manifest.zst"), as this build fetches it:
    // its size and SHA-256 are those of the bytes sent. Absent in roots built before compression
    // (and unknown to the readers of then, who fetch the plain file above).
    struct Compressed {
        std::string file;
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
    };
    std::optional<Compressed> compressedManifest;
    // The manifest of format 3 (the bundles' compressed forms and deltas besides what format 2
    // holds), compressed and signed as the file above ("<package>_<version>.manifest3.zst"), which
    // this build fetches first. Its size and SHA-256 are those of the bytes sent; `bodySize` is the
    // length of the body its frame gives (signed in it too), as format 2's size cannot tell it.
    // Absent in roots built before it; readers built before it ignore the members.
    struct Manifest3 {
        std::string file;
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
        uint64_t bodySize = 0;
    };
    std::optional<Manifest3> manifest3;
    // Deltas of this version's manifest against the manifests of earlier versions (ManifestDelta),
    // for devices that hold one of those: each starts from the body of `baseVersion`'s manifest
    // whose SHA-256 is `baseSha256` (a version may have two: its format-2 body, which a built-in
    // package holds, and its format-3 one), and gives the plain signed file of `targetSize` bytes
    // and SHA-256 `targetSha256` (of the body this build fetches: format 3 when the root has it).
    // `file` ("<package>_<version>.manifest.<sha256 hex>.delta", named by its content), `size` and
    // `sha256` are those of the delta's bytes. Empty in roots built before deltas (readers of then
    // ignore the member).
    struct Delta {
        std::string baseVersion;
        Engine::Sha256::Digest baseSha256{};
        std::string file;
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
        uint64_t targetSize = 0;
        Engine::Sha256::Digest targetSha256{};
    };
    std::vector<Delta> manifestDeltas;
    // The delta that starts from the manifest body of `baseVersion` with that SHA-256, if the file
    // lists one.
    const Delta* ManifestDeltaFrom(const std::string& baseVersion,
                                   const Engine::Sha256::Digest& baseSha256) const;
    // Whether the file lists a delta from some body of `baseVersion`.
    bool HasManifestDeltaFrom(const std::string& baseVersion) const;

    std::vector<uint8_t> Body() const;
    // Parses a body; throws AssetError when a member is missing, of the wrong kind, or unsafe.
    static VersionFile ParseBody(std::span<const uint8_t> body, const std::string& what);
    // Opens a signed version file and checks that it is for `package`.
    static VersionFile Open(std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                            const std::string& package);

    static std::string FileName(const std::string& package) { return package + ".version"; }
    static std::string ManifestFileName(const std::string& package, const std::string& version) {
        return package + "_" + version + ".manifest";
    }
    static std::string ManifestDeltaFileName(const std::string& package, const std::string& version,
                                             const Engine::Sha256::Digest& sha256);
    static std::string CompressedManifestFileName(const std::string& package, const std::string& version) {
        return ManifestFileName(package, version) + ".zst";
    }
    static std::string Manifest3FileName(const std::string& package, const std::string& version) {
        return package + "_" + version + ".manifest3.zst";
    }
};

}  // namespace Assets
