#pragma once
// The version file at the top of a resource root ("<package>.version"): which version the root
// offers now and the name, size and SHA-256 of that version's manifest. Its body is JSON inside a
// signed envelope (SignedFile). Plain value; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Ed25519.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class VersionFile {
  public:
    std::string package;
    std::string version;
    std::string manifestFile;  // "<package>_<version>.manifest"
    uint64_t manifestSize = 0;
    Engine::Sha256::Digest manifestSha256{};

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
};

}  // namespace Assets
