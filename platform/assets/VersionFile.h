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
    // Deltas of the plain manifest file against the manifests of earlier versions (ManifestDelta),
    // for devices that hold one of those: each starts from the body of `baseVersion`'s manifest
    // whose SHA-256 is `baseSha256`; `file` ("<package>_<version>.manifest.<sha256 hex>.delta",
    // named by its content), `size` and `sha256` are those of the delta's bytes. Empty in roots
    // built before deltas (readers of then ignore the member).
    struct Delta {
        std::string baseVersion;
        Engine::Sha256::Digest baseSha256{};
        std::string file;
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
    };
    std::vector<Delta> manifestDeltas;
    // The delta that starts from the manifest of `baseVersion`, if the file lists one.
    const Delta* ManifestDeltaFrom(const std::string& baseVersion) const;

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
};

}  // namespace Assets
