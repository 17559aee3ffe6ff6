#include "platform/assets/PackageManifest.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

#include "platform/assets/AssetError.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/ZstdStreamReader.h"
#include "platform/engine/Hex.h"

namespace Assets {

namespace {

uint64_t NameHash(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

// A length-prefixed text as a view into what the reader holds (valid until its next call).
template <class Reader>
std::string_view ViewStr(Reader& r, size_t maxLen) {
    uint32_t n = r.U32();
    if (n > maxLen) r.Fail("has a text longer than " + std::to_string(maxLen) + " bytes");
    auto b = r.Bytes(n);
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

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

std::string_view PackageManifest::BundleName(uint32_t i) const {
    uint32_t end = i + 1 < bundles_.size() ? bundles_[i + 1].name : assetArena_;
    return Text(bundles_[i].name, end);
}

std::string_view PackageManifest::AssetPath(uint32_t i) const {
    uint32_t end = i + 1 < assets_.size() ? assets_[i + 1].path : static_cast<uint32_t>(arena_.size());
    return Text(assets_[i].path, end);
}

PackageManifest::Bundle PackageManifest::BundleAt(uint32_t i) const {
    const auto& r = bundles_[i];
    uint32_t endAsset =
        i + 1 < bundles_.size() ? bundles_[i + 1].firstAsset : static_cast<uint32_t>(assets_.size());
    Bundle b{.name = BundleName(i),
             .size = r.size,
             .sha256 = r.sha256,
             .scramble = r.scramble,
             .tags = std::span<const uint32_t>(tagSets_.data() + r.tagSet + 1, tagSets_[r.tagSet]),
             .assets = IndexRange(assetOrder_.empty() ? nullptr : assetOrder_.data(), r.firstAsset, endAsset),
             .compressed = false,
             .transferSize = r.size,
             .transferSha256 = r.sha256};
    if (!transfers_.empty() && transfers_[i].compressed) {
        b.compressed = true;
        b.transferSize = transfers_[i].size;
        b.transferSha256 = transfers_[i].sha256;
    }
    return b;
}

PackageManifest::Delta PackageManifest::DeltaAt(uint32_t bundleIndex, uint32_t deltaIndex) const {
    const auto& d = deltas_[deltaIndex];
    return Delta{.bundle = BundleName(bundleIndex),
                 .baseSha256 = d.baseSha256,
                 .baseSize = d.baseSize,
                 .targetSha256 = bundles_[bundleIndex].sha256,
                 .size = d.size,
                 .sha256 = d.sha256};
}

std::vector<PackageManifest::Delta> PackageManifest::deltasOf(uint32_t bundleIndex) const {
    std::vector<Delta> out;
    if (transfers_.empty()) return out;
    uint32_t end = bundleIndex + 1 < transfers_.size() ? transfers_[bundleIndex + 1].firstDelta
                                                       : static_cast<uint32_t>(deltas_.size());
    for (uint32_t k = transfers_[bundleIndex].firstDelta; k < end; ++k)
        out.push_back(DeltaAt(bundleIndex, k));
    return out;
}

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
    const auto& r = assets_[i];
    return Asset{.path = AssetPath(i), .bundle = r.bundle, .sha256 = r.sha256};
}

template <class NameOf>
bool PackageManifest::BuildIndex(uint32_t count, NameOf nameOf, std::vector<uint32_t>& index) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed(count);
    for (uint32_t i = 0; i < count; ++i) keyed[i] = {NameHash(nameOf(i)), i};
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
        for (size_t a = i; a < j; ++a)
            for (size_t b = a + 1; b < j; ++b)
                if (nameOf(keyed[a].second) == nameOf(keyed[b].second)) return false;
        i = j;
    }
    index.resize(count);
    for (uint32_t i = 0; i < count; ++i) index[i] = keyed[i].second;
    return true;
}

template <class NameOf>
std::optional<uint32_t> PackageManifest::Lookup(const std::vector<uint32_t>& index, std::string_view name,
                                                NameOf nameOf) {
    uint64_t h = NameHash(name);
    auto it =
        std::partition_point(index.begin(), index.end(), [&](uint32_t i) { return NameHash(nameOf(i)) < h; });
    for (; it != index.end() && NameHash(nameOf(*it)) == h; ++it)
        if (nameOf(*it) == name) return *it;
    return std::nullopt;
}

template <class Reader>
PackageManifest PackageManifest::Parse(Reader& r) {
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
    uint32_t tagCount = r.Count(4);
    m.tags.reserve(tagCount);
    std::unordered_set<std::string> seenTags;
    for (uint32_t i = 0; i < tagCount; ++i) {
        m.tags.emplace_back(ViewStr(r, 128));
        if (!NameRules::IsSafeToken(m.tags.back())) r.Fail("has an unsafe tag \"" + m.tags.back() + "\"");
        if (!seenTags.insert(m.tags.back()).second) r.Fail("lists tag \"" + m.tags.back() + "\" twice");
    }
    // The texts are fewer bytes than the body: reserved at that size, the arena is never moved while
    // it fills, and what it does not use is never touched.
    m.arena_.reserve(r.remaining());
    auto append = [&](std::string_view s) {
        if (m.arena_.size() + s.size() > UINT32_MAX) r.Fail("has more text than a manifest may hold");
        uint32_t at = static_cast<uint32_t>(m.arena_.size());
        m.arena_.insert(m.arena_.end(), s.begin(), s.end());
        return at;
    };
    // The least a bundle takes: name length, size, digest, scrambling, tag count (and in format 3
    // the form and the delta count).
    uint32_t bundleCount = r.Count(withTransfers ? 54 : 49);
    m.bundles_.reserve(bundleCount);
    if (withTransfers) m.transfers_.reserve(bundleCount);
    std::map<std::vector<uint32_t>, uint32_t> tagSetAt;  // few distinct sets: a game tags by group
    std::vector<uint32_t> set;
    for (uint32_t i = 0; i < bundleCount; ++i) {
        std::string_view name = ViewStr(r, 1024);
        if (!NameRules::IsSafeRelativePath(name))
            r.Fail("names a bundle that would leave the cache folder or is not a safe name: \"" +
                   std::string(name) + "\"");
        BundleRecord b{};
        b.name = append(name);
        auto named = [&] { return std::string(m.arena_.data() + b.name, m.arena_.size() - b.name); };
        b.size = r.U64();
        b.sha256 = Digest(r);
        uint8_t kind = r.U8();
        if (kind > 2) r.Fail("gives bundle \"" + named() + "\" an unknown scrambling");
        b.scramble = static_cast<ScrambleKind>(kind);
        uint32_t n = r.Count(4);
        set.clear();
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t t = r.U32();
            if (t >= tagCount) r.Fail("gives bundle \"" + named() + "\" a tag out of range");
            set.push_back(t);
        }
        auto [it, fresh] = tagSetAt.emplace(set, static_cast<uint32_t>(m.tagSets_.size()));
        if (fresh) {
            m.tagSets_.push_back(n);
            m.tagSets_.insert(m.tagSets_.end(), set.begin(), set.end());
        }
        b.tagSet = it->second;
        m.bundles_.push_back(b);
        if (withTransfers) ParseTransfer(r, m, named);
    }
    m.assetArena_ = static_cast<uint32_t>(m.arena_.size());
    uint32_t assetCount = r.Count(40);
    m.assets_.reserve(assetCount);
    bool grouped = true;
    for (uint32_t i = 0; i < assetCount; ++i) {
        std::string_view path = ViewStr(r, 1024);
        if (!NameRules::IsSafeAssetPath(path))
            r.Fail("has an unsafe asset location \"" + std::string(path) + "\"");
        AssetRecord a{};
        a.path = append(path);
        a.bundle = r.U32();
        if (a.bundle >= bundleCount)
            r.Fail("puts asset \"" + std::string(path) + "\" into a bundle out of range");
        a.sha256 = Digest(r);
        if (!m.assets_.empty() && a.bundle < m.assets_.back().bundle) grouped = false;
        m.assets_.push_back(a);
    }
    // A stream must also end where its signed length says; a span must hold nothing more.
    if constexpr (requires { r.Finish(); })
        r.Finish();
    else if (r.remaining() != 0)
        r.Fail("has trailing bytes");
    if (!grouped) m.GroupAssets();
    auto bundleOf = [&](uint32_t k) {
        return m.assets_[m.assetOrder_.empty() ? k : m.assetOrder_[k]].bundle;
    };
    for (uint32_t i = 0, k = 0; i < bundleCount; ++i) {
        while (k < m.assets_.size() && bundleOf(k) < i) ++k;
        m.bundles_[i].firstAsset = k;
    }
    if (!BuildIndex(
            bundleCount, [&](uint32_t i) { return m.BundleName(i); }, m.bundleIndex_))
        r.Fail("lists a bundle name twice");
    if (!BuildIndex(
            assetCount, [&](uint32_t i) { return m.AssetPath(i); }, m.assetIndex_))
        r.Fail("lists an asset location twice");
    return m;
}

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
    t.firstDelta = static_cast<uint32_t>(m.deltas_.size());
    uint32_t n = r.Count(80);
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
        if (d.baseSha256 == m.bundles_.back().sha256)
            r.Fail("lists a delta of bundle \"" + named() + "\" from itself");
        m.deltas_.push_back(d);
    }
    m.transfers_.push_back(t);
}

void PackageManifest::GroupAssets() {
    assetOrder_.resize(assets_.size());
    for (uint32_t i = 0; i < assetOrder_.size(); ++i) assetOrder_[i] = i;
    std::stable_sort(assetOrder_.begin(), assetOrder_.end(),
                     [&](uint32_t a, uint32_t b) { return assets_[a].bundle < assets_[b].bundle; });
}

PackageManifest PackageManifest::ParseBody(std::span<const uint8_t> body, const std::string& what) {
    ByteReader r(body, what);
    return Parse(r);
}

PackageManifest::Draft PackageManifest::ToDraft() const {
    Draft d;
    d.format = format_;
    d.package = package;
    d.version = version;
    d.tags = tags;
    for (uint32_t i = 0; i < bundles_.size(); ++i) {
        auto b = BundleAt(i);
        Draft::Bundle out{
            std::string(b.name), b.size, b.sha256, b.scramble, {b.tags.begin(), b.tags.end()}, {}, {}};
        if (b.compressed) out.compressed = Draft::Transfer{b.transferSize, b.transferSha256};
        for (const auto& delta : deltasOf(i))
            out.deltas.push_back({delta.baseSha256, delta.baseSize, delta.size, delta.sha256});
        d.bundles.push_back(std::move(out));
    }
    for (const auto& a : assets()) d.assets.push_back({std::string(a.path), a.bundle, a.sha256});
    return d;
}

PackageManifest PackageManifest::ParseCompressed(std::span<const uint8_t> frame, uint64_t bodySize,
                                                 const std::string& what) {
    ZstdStreamReader r(frame, bodySize, what);
    return Parse(r);
}

PackageManifest PackageManifest::FromDraft(const Draft& draft, const std::string& what) {
    return ParseBody(draft.Body(), what);
}

std::shared_ptr<const PackageManifest> PackageManifest::Open(
    std::span<const uint8_t> file, const Ed25519::PublicKey& key, const std::string& package,
    const std::string& version, const std::optional<Engine::Sha256::Digest>& publishedAs) {
    std::string what = "manifest " + package + "_" + version;
    auto e = SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, file, key, what);
    if (e.compressed && e.bodySize > kMaxBodyBytes)
        throw AssetError(what + " is larger than a manifest may be (" + std::to_string(e.bodySize) +
                         " bytes)");
    auto m = std::make_shared<PackageManifest>(e.compressed ? ParseCompressed(e.stored, e.bodySize, what)
                                                            : ParseBody(e.stored, what));
    if (m->package != package || m->version != version)
        throw AssetError(what + " holds package " + m->package + " version " + m->version);
    m->publishedAs = publishedAs;
    return m;
}

std::optional<PackageManifest::Asset> PackageManifest::FindAsset(std::string_view location) const {
    auto i = Lookup(assetIndex_, location, [this](uint32_t k) { return AssetPath(k); });
    if (!i) return std::nullopt;
    return AssetAt(*i);
}

std::optional<PackageManifest::Bundle> PackageManifest::FindBundle(std::string_view name) const {
    auto i = Lookup(bundleIndex_, name, [this](uint32_t k) { return BundleName(k); });
    if (!i) return std::nullopt;
    return BundleAt(*i);
}

std::optional<uint32_t> PackageManifest::FindBundleIndex(std::string_view name) const {
    return Lookup(bundleIndex_, name, [this](uint32_t k) { return BundleName(k); });
}

std::vector<uint32_t> PackageManifest::BundlesForTags(const std::vector<std::string>& wanted) const {
    std::vector<uint32_t> out;
    if (wanted.empty()) {
        out.resize(bundles_.size());
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
        return out;
    }
    std::vector<bool> tagWanted(tags.size(), false);
    for (auto& w : wanted)
        for (size_t t = 0; t < tags.size(); ++t)
            if (tags[t] == w) tagWanted[t] = true;
    // Decided once per distinct tag set, then looked up per bundle.
    std::vector<uint8_t> setTaken(tagSets_.size(), 0);
    for (size_t at = 0; at < tagSets_.size(); at += 1 + tagSets_[at]) {
        bool take = tagSets_[at] == 0;
        for (uint32_t k = 0; k < tagSets_[at]; ++k) take = take || tagWanted[tagSets_[at + 1 + k]];
        setTaken[at] = take;
    }
    for (uint32_t i = 0; i < bundles_.size(); ++i)
        if (setTaken[bundles_[i].tagSet]) out.push_back(i);
    return out;
}

}  // namespace Assets
