#pragma once
// Builds a signed resource root and a built-in package from a pack description (what respack
// runs). The output is deterministic: the same assets, description, version and key give the same
// bytes. Every file is written under a temporary name and renamed into place, the version file
// last, so a server reading the root while it is built sees the old or the new version whole.
// Matching, hashing, packing, compressing and making deltas run on `threads` threads at once; the
// bytes do not depend on how many. The server root gets, besides what older clients read (the
// plain bundle files, the manifest of format 2 in its plain and compressed forms), the bundles'
// compressed forms, the deltas, and the manifest of format 3 that lists them. Any thread; one build
// per output folder at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Sha256.h"

namespace Assets {

class PackBuilder {
  public:
    // How far a build is: bytes of assets read, and bundles written, of their totals.
    struct Progress {
        uint64_t bytesDone = 0, bytesTotal = 0;
        size_t bundlesDone = 0, bundlesTotal = 0;
    };
    struct Options {
        std::filesystem::path description;
        std::optional<std::filesystem::path> assetsRoot;  // overrides the description's "assets"
        std::optional<std::string> version;               // overrides the description's "version"
        std::string privateKeyPem;                        // Ed25519, PKCS#8 PEM text
        // The resource root for the server: version file, manifests and bundles of every version
        // built into it (older versions stay, so clients on them can still finish).
        std::optional<std::filesystem::path> serverRoot;
        // The application's read-only data folder: the built-in package is written anew to
        // "<builtinRoot>/BuiltinPackages/<package>/".
        std::optional<std::filesystem::path> builtinRoot;
        // Replace a manifest of the same version that differs (refused otherwise: clients that
        // cached the old one would never see the new one).
        bool force = false;
        // The publication number of the version file; by default one more than the version file
        // already in the server root (or the built-in package when there is no server root), 1 for a
        // new one. A number not above the server root's is refused.
        std::optional<uint64_t> publication;
        // Earlier publications to make deltas from (see PackBase): for every bundle that one of them
        // held in another version, the server root gets a delta from that version. Server root only.
        std::vector<std::filesystem::path> bases;
        // How many earlier versions the new manifest gets deltas against (ManifestDelta): those of
        // `bases` first, then the version the server root offers before this build and the bases
        // its version file lists, as long as their manifests are there.
        size_t manifestDeltaBases = 3;
        // How many threads pack bundles; 0: one per core.
        unsigned threads = 0;
        // Called as the bundles are written, from the build's threads, one call at a time (it must
        // not call back into the build).
        std::function<void(const Progress&)> progress;
    };
    // What an update from one base costs a device that holds it.
    struct BaseReport {
        std::string path, version;
        size_t changedBundles = 0;  // bundles it lacks or holds in another version
        size_t deltas = 0;          // of those, the ones that get a delta
        uint64_t fullBytes = 0;     // the changed bundles' transfer forms
        uint64_t deltaBytes = 0;    // the same with a delta where there is one
    };
    struct Result {
        std::string package;
        std::string version;
        size_t bundleCount = 0;
        size_t builtinCount = 0;
        uint64_t publication = 0;
        uint64_t bundleBytes = 0;
        // Server root: the bundles stored compressed, and what all bundles take on the wire.
        size_t compressedCount = 0;
        uint64_t compressedBytes = 0;       // of the compressed ones, compressed
        uint64_t compressedPlainBytes = 0;  // of the compressed ones, as stored
        uint64_t transferBytes = 0;
        size_t deltaCount = 0;
        uint64_t deltaBytes = 0;
        std::vector<BaseReport> bases;
        Engine::Sha256::Digest manifestSha256{};
    };

    // Throws AssetError with the reason when the build cannot be made; what was already in the
    // output folders stays readable (only whole files are replaced).
    static Result Build(const Options& options);
};

}  // namespace Assets
