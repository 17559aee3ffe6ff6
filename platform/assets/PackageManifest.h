#pragma once
// The manifest of one package version: every bundle with its size, SHA-256, tags, scrambling and
// the assets it holds, and every asset with the SHA-256 of its plain bytes. Stored as a compact
// binary body (see docs/pack-format.md) inside a signed envelope. A parsed manifest is immutable
// and shared (shared_ptr<const PackageManifest>) by the package and the operations made from it;
// it may be read from any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/Ed25519.h"
#include "platform/engine/Sha256.h"

namespace Assets {

// How a bundle's bytes are stored: as they are, behind a number of leading filler bytes, or with
// every byte XORed with a one-byte key. The amount and the key are not in the manifest: the
// decryption service of the application knows them.
enum class ScrambleKind : uint8_t { None = 0, Offset = 1, Stream = 2 };
const char* ScrambleKindName(ScrambleKind k);

class PackageManifest {
  public:
    struct Bundle {
        std::string name;  // safe relative path, e.g. "ui/main"
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
        ScrambleKind scramble = ScrambleKind::None;
        std::vector<uint32_t> tags;    // indices into PackageManifest::tags
        std::vector<uint32_t> assets;  // indices into PackageManifest::assets (filled by Parse/Index)

        // Where the bundle lives below a resource root, a built-in package folder and the cache:
        // "bundles/<name>_<sha256 hex>".
        std::string FilePath() const;
    };
    struct Asset {
        std::string path;  // the location raw-file loading asks for
        uint32_t bundle = 0;
        Engine::Sha256::Digest sha256{};  // of the asset's own bytes, as they are before scrambling
    };

    // "bundles/<name>_<sha256 hex>": where a bundle of that name and content lives.
    static std::string BundleFilePath(std::string_view name, const Engine::Sha256::Digest& sha256);

    PackageManifest() = default;
    // The lookup tables refer into the bundle and asset vectors: a copy rebuilds them, a move keeps
    // the vectors' storage and so stays valid.
    PackageManifest(const PackageManifest& o);
    PackageManifest& operator=(const PackageManifest& o);
    PackageManifest(PackageManifest&&) noexcept = default;
    PackageManifest& operator=(PackageManifest&&) noexcept = default;

    std::string package;
    std::string version;
    std::vector<std::string> tags;
    std::vector<Bundle> bundles;
    std::vector<Asset> assets;

    std::vector<uint8_t> Body() const;
    // The body format this build writes and reads; any other is refused.
    static constexpr uint32_t kFormat = 2;
    // Parses and checks a body: its format, safe and unique names, indices in range, no trailing bytes.
    static PackageManifest ParseBody(std::span<const uint8_t> body, const std::string& what);
    // Opens a signed manifest file and checks that it is the given package and version.
    static std::shared_ptr<const PackageManifest> Open(std::span<const uint8_t> file,
                                                       const Ed25519::PublicKey& key,
                                                       const std::string& package,
                                                       const std::string& version);

    // Fills each bundle's asset list and the lookup tables (Parse does it; builders call it).
    void Index();
    const Asset* FindAsset(std::string_view location) const;
    const Bundle* FindBundle(std::string_view name) const;
    // Indices of the bundles that carry one of `wanted` (matched by name), plus every bundle that
    // carries no tag at all: untagged bundles are base content that every tag needs. An empty
    // `wanted` selects every bundle.
    std::vector<uint32_t> BundlesForTags(const std::vector<std::string>& wanted) const;

  private:
    std::unordered_map<std::string_view, uint32_t> assetIndex_;
    std::unordered_map<std::string_view, uint32_t> bundleIndex_;
};

}  // namespace Assets
