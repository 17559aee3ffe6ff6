#pragma once
// The manifest of one package version: every bundle with its size, SHA-256, tags, scrambling and
// the assets it holds, and every asset with the SHA-256 of its plain bytes. Stored as a compact
// binary body (see docs/pack-format.md) inside a signed envelope. A parsed manifest is immutable
// and shared (shared_ptr<const PackageManifest>) by the package and the operations made from it;
// it may be read from any thread.
//
// It is held compactly, as manifests of a million bundles must fit a phone: the names and asset
// locations front-coded (NameTable, which also holds the lookups by name), each field of the
// bundles and assets in an array of its own (the digests unpadded, the numbers bit-packed by
// PackedArray, a size of 4 GiB or more kept aside), each bundle's tags as the number of one
// shared list of the distinct tag sets. A file read for the load alone is consumed by it. Bundle,
// Asset and Delta are values made on access, each with its own copy of the name (decoding one
// costs a few short copies); a Bundle's tags and assets refer to the manifest and are valid while
// it lives.
//
// Format 3 adds, per bundle, the form it travels in (compressed with zstd, or as stored) and the
// deltas the server offers from older versions of it. They are held in arrays beside the bundle
// records, only for a manifest of format 3, so a format-2 manifest costs what it did.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Ed25519.h"
#include "platform/assets/NameTable.h"
#include "platform/assets/PackedArray.h"
#include "platform/engine/Sha256.h"

namespace Assets {

// How a bundle's bytes are stored: as they are, behind a number of leading filler bytes, or with
// every byte XORed with a one-byte key. The amount and the key are not in the manifest: the
// decryption service of the application knows them.
enum class ScrambleKind : uint8_t { None = 0, Offset = 1, Stream = 2 };
const char* ScrambleKindName(ScrambleKind k);

class PackageManifest {
  public:
    // The asset indices of one bundle: a run of consecutive indices, or of a shared list.
    class IndexRange {
      public:
        class iterator {
          public:
            using value_type = uint32_t;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const uint32_t* list, uint32_t at) : list_(list), at_(at) {}
            uint32_t operator*() const { return list_ ? list_[at_] : at_; }
            iterator& operator++() {
                ++at_;
                return *this;
            }
            iterator operator++(int) {
                auto old = *this;
                ++at_;
                return old;
            }
            bool operator==(const iterator& o) const { return at_ == o.at_; }

          private:
            const uint32_t* list_ = nullptr;
            uint32_t at_ = 0;
        };
        IndexRange() = default;
        IndexRange(const uint32_t* list, uint32_t first, uint32_t end)
            : list_(list), first_(first), end_(end) {}
        size_t size() const { return end_ - first_; }
        bool empty() const { return end_ == first_; }
        iterator begin() const { return {list_, first_}; }
        iterator end() const { return {list_, end_}; }

      private:
        const uint32_t* list_ = nullptr;
        uint32_t first_ = 0, end_ = 0;
    };

    // One bundle of the manifest. `size` and `sha256` are those of the file as
    // the cache holds it; the transfer form is what the server sends for a whole download.
    struct Bundle {
        std::string name;  // safe relative path, e.g. "ui/main"
        uint64_t size = 0;
        Engine::Sha256::Digest sha256{};
        ScrambleKind scramble = ScrambleKind::None;
        std::span<const uint32_t> tags;  // indices into PackageManifest::tags
        IndexRange assets;               // indices into assets()
        // Format 3: sent as one zstd frame of the stored file. Otherwise (and always in format 2)
        // sent as stored, and transferSize/transferSha256 equal size/sha256.
        bool compressed = false;
        uint64_t transferSize = 0;
        Engine::Sha256::Digest transferSha256{};

        // Where the bundle lives below a resource root, a built-in package folder and the cache:
        // "bundles/<name>_<sha256 hex>".
        std::string FilePath() const;
        // Its compressed form on a resource root: "bundles/<name>_<sha256 hex>.zst" (the plain
        // SHA-256: one name per content, whatever its compression).
        std::string CompressedFilePath() const;
        // What a whole download of it fetches: the compressed form when there is one, else FilePath.
        std::string TransferFilePath() const { return compressed ? CompressedFilePath() : FilePath(); }
    };
    // A delta the server offers for a bundle: one zstd frame that gives the bundle's stored file
    // when decompressed with a base version of it (the file of that name and `baseSha256`) as its
    // reference. Format 3 only.
    struct Delta {
        std::string bundle;                 // the bundle's name
        Engine::Sha256::Digest baseSha256;  // of the base file as stored (its cache name)
        uint64_t baseSize = 0;
        Engine::Sha256::Digest targetSha256;  // the bundle's sha256
        uint64_t size = 0;                    // of the delta file
        Engine::Sha256::Digest sha256;        // of the delta file

        // "deltas/<name>_<base sha256 hex>_<target sha256 hex>.zst".
        std::string FilePath() const { return DeltaFilePath(bundle, baseSha256, targetSha256); }
    };
    // One asset of the manifest.
    struct Asset {
        std::string path;  // the location raw-file loading asks for
        uint32_t bundle = 0;
        Engine::Sha256::Digest sha256{};  // of the asset's own bytes, as they are before scrambling
    };

    // A manifest as builders make it (respack, the editor simulation, tests): plain vectors, no
    // checks. Body() writes it; ParseBody (or FromDraft) checks it and makes the compact form.
    struct Draft {
        struct Transfer {
            uint64_t size = 0;
            Engine::Sha256::Digest sha256{};
            bool operator==(const Transfer&) const = default;
        };
        struct Delta {
            Engine::Sha256::Digest baseSha256{};
            uint64_t baseSize = 0;
            uint64_t size = 0;
            Engine::Sha256::Digest sha256{};
            bool operator==(const Delta&) const = default;
        };
        struct Bundle {
            std::string name;
            uint64_t size = 0;
            Engine::Sha256::Digest sha256{};
            ScrambleKind scramble = ScrambleKind::None;
            std::vector<uint32_t> tags;
            std::optional<Transfer> compressed;  // format 3 only
            std::vector<Delta> deltas;           // format 3 only
        };
        struct Asset {
            std::string path;
            uint32_t bundle = 0;
            Engine::Sha256::Digest sha256{};
        };
        uint32_t format = kFormat;  // 2 or 3; format 2 leaves out the bundles' compressed forms and deltas
        std::string package;
        std::string version;
        std::vector<std::string> tags;
        std::vector<Bundle> bundles;
        std::vector<Asset> assets;

        std::vector<uint8_t> Body() const;
    };

    // The bundles or the assets in manifest order, by index, each made when it is read.
    template <class View, View (PackageManifest::*At)(uint32_t) const>
    class List {
      public:
        class iterator {
          public:
            using value_type = View;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const PackageManifest* m, uint32_t i) : m_(m), i_(i) {}
            View operator*() const { return (m_->*At)(i_); }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                auto old = *this;
                ++i_;
                return old;
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }

          private:
            const PackageManifest* m_ = nullptr;
            uint32_t i_ = 0;
        };
        List(const PackageManifest* m, uint32_t n) : m_(m), n_(n) {}
        size_t size() const { return n_; }
        bool empty() const { return n_ == 0; }
        View operator[](size_t i) const { return (m_->*At)(static_cast<uint32_t>(i)); }
        iterator begin() const { return {m_, 0}; }
        iterator end() const { return {m_, n_}; }

      private:
        const PackageManifest* m_;
        uint32_t n_;
    };
    Bundle BundleAt(uint32_t i) const;
    Asset AssetAt(uint32_t i) const;
    using BundleList = List<Bundle, &PackageManifest::BundleAt>;
    using AssetList = List<Asset, &PackageManifest::AssetAt>;

    // "bundles/<name>_<sha256 hex>": where a bundle of that name and content lives.
    static std::string BundleFilePath(std::string_view name, const Engine::Sha256::Digest& sha256);
    // "deltas/<name>_<base sha256 hex>_<target sha256 hex>.zst": named by both contents, so the file
    // never changes and a CDN may keep it for ever.
    static std::string DeltaFilePath(std::string_view name, const Engine::Sha256::Digest& baseSha256,
                                     const Engine::Sha256::Digest& targetSha256);

    std::string package;
    std::string version;
    std::vector<std::string> tags;
    // The SHA-256 that the version file this manifest was taken under gave for the version's plain
    // manifest file (VersionFile::manifestSha256), whichever form travelled: it names the content a
    // root published under `version`, so a root that publishes that version again with other
    // content is told apart (ManifestSource::Serves). Unknown for a manifest cached before it was
    // recorded.
    std::optional<Engine::Sha256::Digest> publishedAs;
    // The lists refer to this manifest: valid while it lives (and is not assigned to).
    BundleList bundles() const { return {this, static_cast<uint32_t>(bundleSha_.size())}; }
    AssetList assets() const { return {this, static_cast<uint32_t>(assetSha_.size())}; }
    // The deltas offered for bundle `bundleIndex` (< bundles().size()), in manifest order; empty in
    // format 2.
    std::vector<Delta> deltasOf(uint32_t bundleIndex) const;
    // The delta of bundle `bundleIndex` from the base file of that SHA-256, if one is offered.
    std::optional<Delta> FindDelta(uint32_t bundleIndex, const Engine::Sha256::Digest& baseSha256) const;
    // The body format this manifest was read from (2 or 3).
    uint32_t format() const { return format_; }

    // The body formats this build reads: 2, which every reader since asset digests reads, and 3,
    // which adds the bundles' transfer forms and deltas (read by this build only). Any other is
    // refused.
    static constexpr uint32_t kFormat = 2;
    static constexpr uint32_t kFormat3 = 3;
    // Parses and checks a body: its format, safe and unique names, indices in range, no trailing
    // bytes.
    static PackageManifest ParseBody(std::span<const uint8_t> body, const std::string& what);
    // The same from the zstd frame of a body of `bodySize` bytes (signed with it), decompressed a
    // little at a time as it is parsed.
    static PackageManifest ParseCompressed(std::span<const uint8_t> frame, uint64_t bodySize,
                                           const std::string& what);
    // The most deltas one bundle may list (respack writes one per base publication it is given).
    static constexpr uint32_t kMaxDeltasPerBundle = 64;
    // The largest body accepted (a compressed file may promise no more).
    static constexpr uint64_t kMaxBodyBytes = uint64_t(1) << 30;
    // The same checks and form for a draft (by its body).
    static PackageManifest FromDraft(const Draft& draft, const std::string& what);
    // The editable form of this manifest (its Body() gives the bytes this was parsed from).
    Draft ToDraft() const;
    // Opens a signed manifest file, plain or compressed, and checks that it is the given package and
    // version. The signature is checked before anything is decompressed. `publishedAs` as above.
    static std::shared_ptr<const PackageManifest> Open(
        std::span<const uint8_t> file, const Ed25519::PublicKey& key, const std::string& package,
        const std::string& version, const std::optional<Engine::Sha256::Digest>& publishedAs = std::nullopt);
    // The same for a file read for this call alone, which it consumes (`file` is left empty): the
    // pages of a compressed file go back to the system as they are decompressed, and the load's
    // scratch memory as soon as it is done, so the file and the manifest are not resident together.
    static std::shared_ptr<const PackageManifest> Open(
        std::vector<uint8_t>&& file, const Ed25519::PublicKey& key, const std::string& package,
        const std::string& version, const std::optional<Engine::Sha256::Digest>& publishedAs = std::nullopt);

    std::optional<Asset> FindAsset(std::string_view location) const;
    std::optional<Bundle> FindBundle(std::string_view name) const;
    // The index of the bundle of that name (what deltasOf takes).
    std::optional<uint32_t> FindBundleIndex(std::string_view name) const;
    // Indices of the bundles that carry one of `wanted` (matched by name), plus every bundle that
    // carries no tag at all: untagged bundles are base content that every tag needs. An empty
    // `wanted` selects every bundle.
    std::vector<uint32_t> BundlesForTags(const std::vector<std::string>& wanted) const;

  private:
    // Reads the body from any reader with ByteReader's calls (a span, or a stream of decompressed
    // bytes); what the reader hands out need only stay valid until its next call.
    template <class Reader>
    static PackageManifest Parse(Reader& r);
    // Format 3: the transfer form and deltas that follow a bundle's tags (the bundle is m's last).
    template <class Reader, class Named>
    static void ParseTransfer(Reader& r, PackageManifest& m, const Named& named);
    // Open's work; `owned`, when given, is the memory of `file`, which it may consume.
    static std::shared_ptr<const PackageManifest> OpenFile(
        std::span<const uint8_t> file, std::vector<uint8_t>* owned, const Ed25519::PublicKey& key,
        const std::string& package, const std::string& version,
        const std::optional<Engine::Sha256::Digest>& publishedAs);
    // For a body that does not list the assets grouped by bundle (respack always does): the asset
    // indices grouped by bundle, for the bundles' ranges to point into.
    void GroupAssets();
    // Format 3, one per bundle: its form on the wire and where its deltas begin.
    struct TransferRecord {
        Engine::Sha256::Digest sha256;
        uint64_t size;
        uint32_t firstDelta;  // bundle i's deltas: [firstDelta(i), firstDelta(i + 1)) of deltas_
        bool compressed;
    };
    struct DeltaRecord {
        Engine::Sha256::Digest baseSha256;
        Engine::Sha256::Digest sha256;
        uint64_t baseSize;
        uint64_t size;
    };
    Delta DeltaAt(uint32_t bundleIndex, uint32_t deltaIndex) const;
    uint64_t SizeOf(uint32_t bundle) const;
    uint32_t BundleOfAsset(uint32_t asset) const;
    // From this many bundles the lookup of their names is built beside the reading of the assets.
    static constexpr uint32_t kSealAsideFrom = 65536;
    // A size that does not fit 32 bits is kept aside under this mark: bundles of 4 GiB are rare.
    static constexpr uint32_t kBigSize = UINT32_MAX;

    NameTable bundleNames_;  // in bundle order
    NameTable assetPaths_;   // in asset order
    // Per bundle, in bundle order.
    std::vector<Engine::Sha256::Digest> bundleSha_;
    PackedArray bundleSize_;                               // the size, or kBigSize
    std::vector<std::pair<uint32_t, uint64_t>> bigSizes_;  // (bundle, size) of those, by bundle
    PackedArray bundleMeta_;                               // tag set number << 2 | scrambling
    // Bundle i's assets: [firstAsset_[i], firstAsset_[i + 1]) of assetOrder_ (or of the assets when
    // that is empty); one more entry than bundles.
    PackedArray firstAsset_;
    // Per asset, in asset order.
    std::vector<Engine::Sha256::Digest> assetSha_;
    std::vector<uint32_t> assetBundle_;      // only when the assets are not grouped by bundle
    std::vector<uint32_t> assetOrder_;       // empty when the assets are grouped by bundle already
    std::vector<TransferRecord> transfers_;  // format 3: one per bundle; empty in format 2
    std::vector<DeltaRecord> deltas_;        // format 3: every bundle's deltas, grouped by bundle
    uint32_t format_ = kFormat;
    std::vector<uint32_t> tagSetAt_;  // where each distinct tag set begins in tagSets_
    std::vector<uint32_t> tagSets_;   // the distinct sets, each as [count, tag...]
};

}  // namespace Assets
