#pragma once
// Builds a signed resource root and a built-in package from a pack description (what respack
// runs). The output is deterministic: the same assets, description, version and key give the same
// bytes. Every file is written under a temporary name and renamed into place, the version file
// last, so a server reading the root while it is built sees the old or the new version whole.
// Matching, hashing and packing run on `threads` threads at once; the bytes do not depend on how
// many. Any thread; one build per output folder at a time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
        // How many earlier versions of the server root the new manifest gets deltas against
        // (ManifestDelta): the version the root offers before this build, then the bases its
        // version file lists, as long as their manifests are in the root.
        size_t manifestDeltaBases = 3;
        // How many threads pack bundles; 0: one per core.
        unsigned threads = 0;
        // Called as the bundles are written, from the build's threads, one call at a time (it must
        // not call back into the build).
        std::function<void(const Progress&)> progress;
    };
    struct Result {
        std::string package;
        std::string version;
        size_t bundleCount = 0;
        size_t builtinCount = 0;
        uint64_t publication = 0;
        uint64_t bundleBytes = 0;
        Engine::Sha256::Digest manifestSha256{};
    };

    // Throws AssetError with the reason when the build cannot be made; what was already in the
    // output folders stays readable (only whole files are replaced).
    static Result Build(const Options& options);
};

}  // namespace Assets
