/*
 * Turns a signed manifest file into a compact, read-only index of bundles, assets and deltas, and
 * turns drafts into the same binary body. Opening checks the envelope, streams or spans the body
 * through one templated parser, and compares the package and version with those asked for. The
 * parser appends names to tables and fields to parallel arrays in body order, so an index found by
 * name serves in each of those arrays. Bundle, asset and delta values are assembled from the
 * arrays on access. The accessors do no range checks of their own and rely on what the parser has
 * already refused.
 */
#include "platform/assets/PackageManifest.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <unordered_set>

#include "platform/assets/AssetError.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/HelperThreads.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/ZstdStreamReader.h"
#include "platform/engine/Hex.h"

namespace Assets {

namespace {

// A length-prefixed text as a view into what the reader holds (valid until its next call).
template <class Reader>
std::string_view ViewStr(Reader& r, size_t maxLen) {
    // The length is compared with the limit before any bytes are asked for. Callers must check or
    // copy the view before they read again.
    uint32_t n = r.U32();
    if (n > maxLen) r.Fail("has a text longer than " + std::to_string(maxLen) + " bytes");
    auto b = r.Bytes(n);
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// Copies the 32 bytes out at once, so unlike a ViewStr result the digest outlives the reader's
// next call.
template <class Reader>
Engine::Sha256::Digest Digest(Reader& r) {
    Engine::Sha256::Digest d;
    auto b = r.Bytes(32);
    std::copy(b.begin(), b.end(), d.begin());
    return d;
}

}  // namespace

const char* ScrambleKindName(ScrambleKind k) {
    switch (k) {
        case ScrambleKind::None:
            return "none";
        case ScrambleKind::Offset:
            return "offset";
        case ScrambleKind::Stream:
            return "stream";
    }
    // Reached only for a value outside the enumeration, such as one made by a cast.
    return "unknown";
}

std::string PackageManifest::Bundle::FilePath() const {
    return BundleFilePath(name, sha256);
}

std::string PackageManifest::Bundle::CompressedFilePath() const {
    return BundleFilePath(name, sha256) + ".zst";
}

std::string PackageManifest::DeltaFilePath(std::string_view name, const Engine::Sha256::Digest& baseSha256,
                                           const Engine::Sha256::Digest& targetSha256) {
    std::string out;
    // Each 65 is an underscore plus the 64 hex digits of a digest, and 4 is ".zst". For the name
    // "ui/main" the path takes 7 + 7 + 130 + 4 = 148 characters; sizeof also counts the literal's
    // terminator, so 149 are reserved and no append has to reallocate.
    out.reserve(sizeof("deltas/") + name.size() + 2 * 65 + 4);
    out.append("deltas/").append(name).append("_").append(Engine::Hex::Encode(baseSha256));
    out.append("_").append(Engine::Hex::Encode(targetSha256)).append(".zst");
    return out;
}

std::string PackageManifest::BundleFilePath(std::string_view name, const Engine::Sha256::Digest& sha256) {
    std::string out;
    out.reserve(sizeof("bundles/") + name.size() + 65);
    out.append("bundles/").append(name).append("_").append(Engine::Hex::Encode(sha256));
    return out;
}

// Writes the fields in exactly the order Parse reads them; a change to one needs the same change
// in the other. Nothing is checked here, so a tag or bundle index out of range is written as it is
// and refused only on parsing.
std::vector<uint8_t> PackageManifest::Draft::Body() const {
    ByteWriter w;
    w.U32(format);
    w.Str(package);
    w.Str(version);
    w.U32(static_cast<uint32_t>(tags.size()));
    for (auto& t : tags) w.Str(t);
    w.U32(static_cast<uint32_t>(bundles.size()));
    for (auto& b : bundles) {
        w.Str(b.name);
        w.U64(b.size);
        w.Bytes(b.sha256);
        w.U8(static_cast<uint8_t>(b.scramble));
        w.U32(static_cast<uint32_t>(b.tags.size()));
        for (auto t : b.tags) w.U32(t);
        // Format 2 ends a bundle's record at its tags. A compressed form or deltas set in such a
        // draft are left out without an error.
        if (format < kFormat3) continue;
        w.U8(b.compressed ? 1 : 0);
        if (b.compressed) {
            w.U64(b.compressed->size);
            w.Bytes(b.compressed->sha256);
        }
        w.U32(static_cast<uint32_t>(b.deltas.size()));
        for (auto& d : b.deltas) {
            w.Bytes(d.baseSha256);
            w.U64(d.baseSize);
            w.U64(d.size);
            w.Bytes(d.sha256);
        }
    }
    w.U32(static_cast<uint32_t>(assets.size()));
    for (auto& a : assets) {
        w.Str(a.path);
        w.U32(a.bundle);
        w.Bytes(a.sha256);
    }
    return std::move(w.bytes());
}

// The packed entry is either the size itself or the mark that sends the search to bigSizes_. That
// list is sorted because Parse adds to it in bundle order, and the pair (bundle, 0) sorts before
// any real entry of that bundle. The result is dereferenced unchecked: each mark must have its
// entry.
uint64_t PackageManifest::SizeOf(uint32_t bundle) const {
    const uint32_t size = bundleSize_[bundle];
    if (size != kBigSize) return size;
    auto it = std::lower_bound(bigSizes_.begin(), bigSizes_.end(), std::pair<uint32_t, uint64_t>(bundle, 0));
    return it->second;
}

// With firstAsset_ = {0, 2, 2, 5}, bundle 1 is empty and asset 2 belongs to bundle 2: the first
// start beyond 2 would be at index 3, and one less gives 2. The closing entry is left out of the
// search because it begins no bundle.
uint32_t PackageManifest::BundleOfAsset(uint32_t asset) const {
    if (!assetBundle_.empty()) return assetBundle_[asset];
    // Grouped: the last bundle whose assets begin at or before this one (empty ones before it share
    // its first asset).
    return static_cast<uint32_t>(firstAsset_.UpperBound(0, firstAsset_.size() - 1, asset)) - 1;
}

PackageManifest::Bundle PackageManifest::BundleAt(uint32_t i) const {
    // One word holds the tag set's number above two bits of scrambling: 22 is set 5 with
    // ScrambleKind::Stream, as 22 >> 2 = 5 and 22 & 3 = 2.
    const uint32_t meta = bundleMeta_[i];
    // A set starts with its count. With tagSets_ = {2, 0, 3, 1, 4} and tagSetAt_ = {0, 3}, set 1
    // starts at position 3 and holds the single tag 4. The span made from it points into the
    // manifest's own storage.
    const uint32_t* set = tagSets_.data() + tagSetAt_[meta >> 2];
    const uint64_t size = SizeOf(i);
    Bundle b{.name = bundleNames_.At(i),
             .size = size,
             .sha256 = bundleSha_[i],
             .scramble = static_cast<ScrambleKind>(meta & 3),
             .tags = std::span<const uint32_t>(set + 1, set[0]),
             .assets = IndexRange(assetOrder_.empty() ? nullptr : assetOrder_.data(), firstAsset_[i],
                                  firstAsset_[i + 1]),
             .compressed = false,
             .transferSize = size,
             .transferSha256 = bundleSha_[i]};
    // The transfer fields already equal the stored ones, so only a compressed bundle replaces
    // them. The emptiness test comes first because format 2 has no records to index.
    if (!transfers_.empty() && transfers_[i].compressed) {
        b.compressed = true;
        b.transferSize = transfers_[i].size;
        b.transferSha256 = transfers_[i].sha256;
    }
    return b;
}

// `deltaIndex` counts through the deltas of all bundles, not from the start of this one's. The
// record holds neither the name nor the target digest, so `bundleIndex` must be the bundle that
// owns the delta or the result would mix two bundles.
PackageManifest::Delta PackageManifest::DeltaAt(uint32_t bundleIndex, uint32_t deltaIndex) const {
    const auto& d = deltas_[deltaIndex];
    return Delta{.bundle = bundleNames_.At(bundleIndex),
                 .baseSha256 = d.baseSha256,
                 .baseSize = d.baseSize,
                 .targetSha256 = bundleSha_[bundleIndex],
                 .size = d.size,
                 .sha256 = d.sha256};
}

// A bundle's deltas end where the next bundle's begin, and the last bundle's end with the array.
// With firstDelta values 0, 2, 2 and three deltas in all, the ranges are [0, 2), [2, 2) and [2,
// 3), so the middle bundle has none.
std::vector<PackageManifest::Delta> PackageManifest::deltasOf(uint32_t bundleIndex) const {
    std::vector<Delta> out;
    if (transfers_.empty()) return out;
    uint32_t end = bundleIndex + 1 < transfers_.size() ? transfers_[bundleIndex + 1].firstDelta
                                                       : static_cast<uint32_t>(deltas_.size());
    for (uint32_t k = transfers_[bundleIndex].firstDelta; k < end; ++k)
        out.push_back(DeltaAt(bundleIndex, k));
    return out;
}

// Scans the same range as deltasOf but builds a Delta only for the match. The scan is short, as a
// bundle lists at most kMaxDeltasPerBundle, and the first match is the only one because
// ParseTransfer refuses a repeated base.
std::optional<PackageManifest::Delta> PackageManifest::FindDelta(
    uint32_t bundleIndex, const Engine::Sha256::Digest& baseSha256) const {
    if (transfers_.empty()) return std::nullopt;
    uint32_t end = bundleIndex + 1 < transfers_.size() ? transfers_[bundleIndex + 1].firstDelta
                                                       : static_cast<uint32_t>(deltas_.size());
    for (uint32_t k = transfers_[bundleIndex].firstDelta; k < end; ++k)
        if (deltas_[k].baseSha256 == baseSha256) return DeltaAt(bundleIndex, k);
    return std::nullopt;
}

PackageManifest::Asset PackageManifest::AssetAt(uint32_t i) const {
    return Asset{.path = assetPaths_.At(i), .bundle = BundleOfAsset(i), .sha256 = assetSha_[i]};
}

template <class Reader>
PackageManifest PackageManifest::Parse(Reader& r) {
    // Everything below assumes that Fail does not return: a value is used as an index or packed
    // right after its check. The format is read first because it decides which fields each bundle
    // has.
    uint32_t format = r.U32();
    if (format != kFormat && format != kFormat3)
        r.Fail("has manifest format " + std::to_string(format) + "; this build reads formats " +
               std::to_string(kFormat) + " and " + std::to_string(kFormat3) +
               " only (rebuild the pack with a matching respack)");
    PackageManifest m;
    m.format_ = format;
    const bool withTransfers = format == kFormat3;
    m.package = std::string(ViewStr(r, 128));
    m.version = std::string(ViewStr(r, 128));
    if (!NameRules::IsSafeToken(m.package) || !NameRules::IsSafeToken(m.version))
        r.Fail("names an unsafe package or version");
    // Four bytes is the least a tag can take: the length prefix of an empty text.
    uint32_t tagCount = r.Count(4);
    m.tags.reserve(tagCount);
    std::unordered_set<std::string> seenTags;
    for (uint32_t i = 0; i < tagCount; ++i) {
        m.tags.emplace_back(ViewStr(r, 128));
        if (!NameRules::IsSafeToken(m.tags.back())) r.Fail("has an unsafe tag \"" + m.tags.back() + "\"");
        if (!seenTags.insert(m.tags.back()).second) r.Fail("lists tag \"" + m.tags.back() + "\" twice");
    }
    // The names take fewer bytes than the body: reserved at that size, a table is never moved
    // while it fills, and what it does not use is never touched.
    m.bundleNames_.Reserve(r.remaining());
    // The least a bundle takes: name length, size, digest, scrambling, tag count (and in format 3
    // the form and the delta count).
    uint32_t bundleCount = r.Count(withTransfers ? 54 : 49);
    m.bundleSha_.reserve(bundleCount);
    std::vector<uint32_t> sizes;  // packed once all are read
    sizes.reserve(bundleCount);
    std::vector<uint32_t> meta;  // packed once all are read
    meta.reserve(bundleCount);
    if (withTransfers) m.transfers_.reserve(bundleCount);
    std::map<std::vector<uint32_t>, uint32_t> tagSetNumber;  // few distinct sets: a game tags by group
    std::vector<uint32_t> set;
    for (uint32_t i = 0; i < bundleCount; ++i) {
        // The name is checked and copied into the table before the next read, which may invalidate
        // the view.
        std::string_view name = ViewStr(r, 1024);
        if (!NameRules::IsSafeRelativePath(name))
            r.Fail("names a bundle that would leave the cache folder or is not a safe name: \"" +
                   std::string(name) + "\"");
        if (!m.bundleNames_.Append(name)) r.Fail("has more text than a manifest may hold");
        // By the time a later field turns out bad the view is stale, so messages decode the name
        // from the table. As a callable, it costs that decoding only on failure.
        auto named = [&] { return m.bundleNames_.At(i); };
        uint64_t size = r.U64();
        // The comparison includes equality: a size of exactly 4294967295 fits 32 bits but would
        // read back as the mark, so it is kept aside too.
        if (size >= kBigSize) m.bigSizes_.emplace_back(i, size);
        sizes.push_back(size >= kBigSize ? kBigSize : static_cast<uint32_t>(size));
        m.bundleSha_.push_back(Digest(r));
        uint8_t kind = r.U8();
        // Besides refusing unknown kinds, this keeps the value within the two bits it gets in the
        // bundle's packed word.
        if (kind > 2) r.Fail("gives bundle \"" + named() + "\" an unknown scrambling");
        uint32_t n = r.Count(4);
        set.clear();
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t t = r.U32();
            if (t >= tagCount) r.Fail("gives bundle \"" + named() + "\" a tag out of range");
            set.push_back(t);
        }
        // A known set keeps its number and a new one takes the next: the sets {0}, {1, 2}, {0} get
        // 0, 1, 0. The key is the list as read, so {1, 2} and {2, 1} count as different sets and
        // each bundle gets its tags back in the body's order.
        auto [it, fresh] = tagSetNumber.emplace(set, static_cast<uint32_t>(m.tagSetAt_.size()));
        if (fresh) {
            // Two bits of the bundle's word hold its scrambling.
            if (m.tagSetAt_.size() >= (uint32_t(1) << 30))
                r.Fail("has more tag sets than a manifest may hold");
            // The start is noted before the set is appended. If tagSets_ is {1, 0}, adding {1, 2}
            // notes position 2 and leaves {1, 0, 2, 1, 2}.
            m.tagSetAt_.push_back(static_cast<uint32_t>(m.tagSets_.size()));
            m.tagSets_.push_back(n);
            m.tagSets_.insert(m.tagSets_.end(), set.begin(), set.end());
        }
        meta.push_back(it->second << 2 | kind);
        // Must follow the push of this bundle's digest, which ParseTransfer takes from the end of
        // bundleSha_.
        if (withTransfers) ParseTransfer(r, m, named);
    }
    // A large manifest's lookup of bundle names is built on a helper thread while the assets are
    // read; it is waited for before `m` may go.
    std::future<bool> namesSealed;
    // Declared after `m` and the future, so it is destroyed before both. When a bad asset throws,
    // unwinding stops here until the helper has finished with m.bundleNames_. After a normal get()
    // the future is no longer valid and there is nothing to wait for.
    struct WaitFor {
        std::future<bool>& f;
        ~WaitFor() {
            if (f.valid()) f.wait();
        }
    } waitForNames{namesSealed};
    if (bundleCount >= kSealAsideFrom) {
        // Shared with the helper, so the promise stays alive even if this thread moves on while
        // set_value is still returning.
        auto sealed = std::make_shared<std::promise<bool>>();
        namesSealed = sealed->get_future();
        // From here until the result is fetched, the name table belongs to the helper. The asset
        // loop must not touch it, which is why its messages name the asset and not the bundle.
        HelperThreads::Start([sealed, names = &m.bundleNames_] {
            try {
                sealed->set_value(names->Seal());
            } catch (...) {
                // Carried over to this thread, where get() throws it again.
                sealed->set_exception(std::current_exception());
            }
        });
    }
    // An asset takes at least 40 bytes: 4 for the path length, 4 for the bundle index and 32 for
    // the digest.
    uint32_t assetCount = r.Count(40);
    m.assetPaths_.Reserve(r.remaining());
    m.assetSha_.reserve(assetCount);
    // Kept only when the assets turn out not grouped by bundle; else found from the bundles' ranges.
    m.assetBundle_.reserve(assetCount);
    bool grouped = true;
    for (uint32_t i = 0; i < assetCount; ++i) {
        std::string_view path = ViewStr(r, 1024);
        if (!NameRules::IsSafeAssetPath(path))
            r.Fail("has an unsafe asset location \"" + std::string(path) + "\"");
        if (!m.assetPaths_.Append(path)) r.Fail("has more text than a manifest may hold");
        uint32_t bundle = r.U32();
        if (bundle >= bundleCount)
            r.Fail("puts asset \"" + m.assetPaths_.At(i) + "\" into a bundle out of range");
        m.assetSha_.push_back(Digest(r));
        // Grouped means that bundle indices never decrease: 0, 0, 2 passes with bundle 1 empty,
        // while 0, 2, 1 does not.
        if (!m.assetBundle_.empty() && bundle < m.assetBundle_.back()) grouped = false;
        m.assetBundle_.push_back(bundle);
    }
    // A stream must also end where its signed length says; a span must hold nothing more.
    if constexpr (requires { r.Finish(); })
        r.Finish();
    else if (r.remaining() != 0)
        r.Fail("has trailing bytes");
    // Has to come before the ranges are worked out, since they count positions in the grouped
    // order.
    if (!grouped) m.GroupAssets();
    m.bundleMeta_ = PackedArray(meta);
    meta = {};
    m.bundleSize_ = PackedArray(sizes);
    sizes = {};
    // The bundle of the k-th asset in grouped order, whether that order is the manifest's own or
    // assetOrder_. It reads assetBundle_, which must therefore still be filled.
    auto bundleOf = [&](uint32_t k) { return m.assetBundle_[m.assetOrder_.empty() ? k : m.assetOrder_[k]]; };
    {
        // One sweep over assets and bundles together, as `k` never goes back. For grouped assets
        // in bundles 0, 0, 2 and three bundles the result is {0, 2, 2, 3}: the empty bundle 1 gets
        // equal ends, and the extra entry closes the last range.
        std::vector<uint32_t> firstAsset(size_t(bundleCount) + 1);
        for (uint32_t i = 0, k = 0; i <= bundleCount; ++i) {
            while (k < assetCount && bundleOf(k) < i) ++k;
            firstAsset[i] = k;
        }
        m.firstAsset_ = PackedArray(firstAsset);
    }
    // Emptying it is also the signal that makes BundleOfAsset search the ranges instead.
    if (grouped) m.assetBundle_ = {};
    // A small manifest seals its names here; a large one collects the helper's answer. Either way
    // the helper is done with `m` before it is returned.
    if (!(namesSealed.valid() ? namesSealed.get() : m.bundleNames_.Seal()))
        r.Fail("lists a bundle name twice");
    if (!m.assetPaths_.Seal()) r.Fail("lists an asset location twice");
    return m;
}

// Adds exactly one transfer record per bundle, even for one sent as stored and without deltas, so
// that transfers_ can be indexed by bundle. The form byte is 1 when a size and digest of the
// compressed file follow.
template <class Reader, class Named>
void PackageManifest::ParseTransfer(Reader& r, PackageManifest& m, const Named& named) {
    TransferRecord t{};
    uint8_t form = r.U8();
    if (form > 1) r.Fail("gives bundle \"" + named() + "\" an unknown transfer form");
    t.compressed = form == 1;
    if (t.compressed) {
        t.size = r.U64();
        t.sha256 = Digest(r);
    }
    if (m.deltas_.size() > UINT32_MAX) r.Fail("lists more deltas than a manifest may hold");
    // Noted before any of this bundle's deltas are added, so it marks the start of its range.
    t.firstDelta = static_cast<uint32_t>(m.deltas_.size());
    // A delta always takes 80 bytes: two digests of 32 and two sizes of 8.
    uint32_t n = r.Count(80);
    // The limit also bounds the pairwise comparison below: 64 deltas need at most 64 * 63 / 2 =
    // 2016 digest comparisons.
    if (n > kMaxDeltasPerBundle)
        r.Fail("lists more than " + std::to_string(kMaxDeltasPerBundle) + " deltas of bundle \"" + named() +
               "\"");
    for (uint32_t k = 0; k < n; ++k) {
        DeltaRecord d{};
        d.baseSha256 = Digest(r);
        d.baseSize = r.U64();
        d.size = r.U64();
        d.sha256 = Digest(r);
        // A device picks a delta by the base it holds: two from one base would be ambiguous.
        for (size_t j = t.firstDelta; j < m.deltas_.size(); ++j)
            if (m.deltas_[j].baseSha256 == d.baseSha256)
                r.Fail("lists two deltas of bundle \"" + named() + "\" from one base");
        if (d.baseSha256 == m.bundleSha_.back())
            r.Fail("lists a delta of bundle \"" + named() + "\" from itself");
        m.deltas_.push_back(d);
    }
    m.transfers_.push_back(t);
}

// Sorts indices and leaves the assets where they are, so asset indices keep their meaning. With
// assetBundle_ = {1, 0, 1, 0} the order becomes {1, 3, 0, 2}; the stable sort keeps each bundle's
// assets in manifest order.
void PackageManifest::GroupAssets() {
    assetOrder_.resize(assetBundle_.size());
    for (uint32_t i = 0; i < assetOrder_.size(); ++i) assetOrder_[i] = i;
    std::stable_sort(assetOrder_.begin(), assetOrder_.end(),
                     [&](uint32_t a, uint32_t b) { return assetBundle_[a] < assetBundle_[b]; });
}

PackageManifest PackageManifest::ParseBody(std::span<const uint8_t> body, const std::string& what) {
    ByteReader r(body, what);
    return Parse(r);
}

// Copies everything the views refer to, so the draft does not depend on this manifest's lifetime.
// Tag order, duplicate tags and delta order come through as they were read.
PackageManifest::Draft PackageManifest::ToDraft() const {
    Draft d;
    d.format = format_;
    d.package = package;
    d.version = version;
    d.tags = tags;
    for (uint32_t i = 0; i < bundleSha_.size(); ++i) {
        auto b = BundleAt(i);
        Draft::Bundle out{b.name, b.size, b.sha256, b.scramble, {b.tags.begin(), b.tags.end()}, {}, {}};
        // Left unset for a bundle sent as stored; Body then writes a zero form byte with no size
        // or digest after it.
        if (b.compressed) out.compressed = Draft::Transfer{b.transferSize, b.transferSha256};
        for (const auto& delta : deltasOf(i))
            out.deltas.push_back({delta.baseSha256, delta.baseSize, delta.size, delta.sha256});
        d.bundles.push_back(std::move(out));
    }
    for (const auto& a : assets()) d.assets.push_back({a.path, a.bundle, a.sha256});
    return d;
}

PackageManifest PackageManifest::ParseCompressed(std::span<const uint8_t> frame, uint64_t bodySize,
                                                 const std::string& what) {
    ZstdStreamReader r(frame, bodySize, what);
    return Parse(r);
}

// Goes through the binary body on purpose: a draft meets the same checks as a file, with no second
// set of rules to keep in step.
PackageManifest PackageManifest::FromDraft(const Draft& draft, const std::string& what) {
    return ParseBody(draft.Body(), what);
}

std::shared_ptr<const PackageManifest> PackageManifest::Open(
    std::span<const uint8_t> file, const Ed25519::PublicKey& key, const std::string& package,
    const std::string& version, const std::optional<Engine::Sha256::Digest>& publishedAs) {
    // The null `owned` says that the caller keeps the bytes, so they are only read.
    return OpenFile(file, nullptr, key, package, version, publishedAs);
}

std::shared_ptr<const PackageManifest> PackageManifest::Open(
    std::vector<uint8_t>&& file, const Ed25519::PublicKey& key, const std::string& package,
    const std::string& version, const std::optional<Engine::Sha256::Digest>& publishedAs) {
    // Takes over the buffer, which leaves the caller's vector empty. OpenFile then gets the same
    // memory twice, as a read-only span and as the vector it may consume, so the vector must not
    // be resized during the call.
    std::vector<uint8_t> owned = std::move(file);
    auto m = OpenFile(owned, &owned, key, package, version, publishedAs);
    owned = {};
#if defined(__GLIBC__)
    // The allocator keeps freed blocks of a few MiB (the index's scratch, the decoder's window) for
    // the process; a load of a million bundles is the time to give them back.
    malloc_trim(0);
#endif
    return m;
}

std::shared_ptr<const PackageManifest> PackageManifest::OpenFile(
    std::span<const uint8_t> file, std::vector<uint8_t>* owned, const Ed25519::PublicKey& key,
    const std::string& package, const std::string& version,
    const std::optional<Engine::Sha256::Digest>& publishedAs) {
    std::string what = "manifest " + package + "_" + version;
    auto e = SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, file, key, what);
    // The promised size is checked before decompression starts; exactly 1 GiB still passes. A
    // plain body needs no such check, as its bytes are already in memory.
    if (e.compressed && e.bodySize > kMaxBodyBytes)
        throw AssetError(what + " is larger than a manifest may be (" + std::to_string(e.bodySize) +
                         " bytes)");
    std::shared_ptr<PackageManifest> m;
    if (e.compressed) {
        // The span given to DropInputAsRead is the writable view of the same bytes as `e.stored`,
        // found by its offset within `file`. Those bytes are given up as they are read, so nothing
        // may use the envelope's stored part after Parse.
        ZstdStreamReader r(e.stored, e.bodySize, what);
        if (owned)
            r.DropInputAsRead(
                std::span<uint8_t>(owned->data() + (e.stored.data() - file.data()), e.stored.size()));
        m = std::make_shared<PackageManifest>(Parse(r));
    } else {
        m = std::make_shared<PackageManifest>(ParseBody(e.stored, what));
    }
    // A manifest can be properly signed and still be for another package or version, so its own
    // fields must match what was asked for.
    if (m->package != package || m->version != version)
        throw AssetError(what + " holds package " + m->package + " version " + m->version);
    // Set while the manifest is still mutable; callers receive it as const.
    m->publishedAs = publishedAs;
    return m;
}

// The position in the table is the asset's index, because Parse appends the locations in asset
// order. FindBundle relies on the same for bundle names.
std::optional<PackageManifest::Asset> PackageManifest::FindAsset(std::string_view location) const {
    auto i = assetPaths_.Find(location);
    if (!i) return std::nullopt;
    return AssetAt(*i);
}

std::optional<PackageManifest::Bundle> PackageManifest::FindBundle(std::string_view name) const {
    auto i = bundleNames_.Find(name);
    if (!i) return std::nullopt;
    return BundleAt(*i);
}

std::optional<uint32_t> PackageManifest::FindBundleIndex(std::string_view name) const {
    return bundleNames_.Find(name);
}

// Returns indices in ascending order, each once, however many of its tags match.
std::vector<uint32_t> PackageManifest::BundlesForTags(const std::vector<std::string>& wanted) const {
    std::vector<uint32_t> out;
    const auto bundleCount = static_cast<uint32_t>(bundleSha_.size());
    if (wanted.empty()) {
        out.resize(bundleCount);
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
        return out;
    }
    std::vector<bool> tagWanted(tags.size(), false);
    // A wanted name that the manifest does not list marks nothing and is no error. If none is
    // known, only the untagged bundles are selected.
    for (auto& w : wanted)
        for (size_t t = 0; t < tags.size(); ++t)
            if (tags[t] == w) tagWanted[t] = true;
    // Decided once per distinct tag set, then looked up per bundle.
    std::vector<uint8_t> setTaken(tagSetAt_.size(), 0);
    for (size_t number = 0; number < tagSetAt_.size(); ++number) {
        const uint32_t at = tagSetAt_[number];
        // A count of zero is the untagged set, taken whatever is wanted. Otherwise one wanted tag
        // is enough: with tags {"base", "hd"} and "hd" wanted, the set [2, 0, 1] is taken through
        // its tag 1 and [1, 0] is not.
        bool take = tagSets_[at] == 0;
        for (uint32_t k = 0; k < tagSets_[at]; ++k) take = take || tagWanted[tagSets_[at + 1 + k]];
        setTaken[number] = take;
    }
    for (uint32_t i = 0; i < bundleCount; ++i)
        if (setTaken[bundleMeta_[i] >> 2]) out.push_back(i);
    return out;
}

}  // namespace Assets
