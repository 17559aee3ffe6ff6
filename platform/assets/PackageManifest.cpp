#include "platform/assets/PackageManifest.h"

#include <unordered_set>

#include "platform/assets/AssetError.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/SignedFile.h"
#include "platform/engine/Hex.h"

namespace Assets {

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

PackageManifest::PackageManifest(const PackageManifest& o)
    : package(o.package), version(o.version), tags(o.tags), bundles(o.bundles), assets(o.assets) {
    Index();
}

PackageManifest& PackageManifest::operator=(const PackageManifest& o) {
    if (this != &o) {
        package = o.package;
        version = o.version;
        tags = o.tags;
        bundles = o.bundles;
        assets = o.assets;
        Index();
    }
    return *this;
}

std::string PackageManifest::Bundle::FilePath() const {
    return BundleFilePath(name, sha256);
}

std::string PackageManifest::BundleFilePath(std::string_view name, const Engine::Sha256::Digest& sha256) {
    std::string out;
    out.reserve(sizeof("bundles/") + name.size() + 65);
    out.append("bundles/").append(name).append("_").append(Engine::Hex::Encode(sha256));
    return out;
}

std::vector<uint8_t> PackageManifest::Body() const {
    ByteWriter w;
    w.U32(kFormat);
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
    }
    w.U32(static_cast<uint32_t>(assets.size()));
    for (auto& a : assets) {
        w.Str(a.path);
        w.U32(a.bundle);
        w.Bytes(a.sha256);
    }
    return std::move(w.bytes());
}

PackageManifest PackageManifest::ParseBody(std::span<const uint8_t> body, const std::string& what) {
    ByteReader r(body, what);
    if (uint32_t format = r.U32(); format != kFormat)
        r.Fail("has manifest format " + std::to_string(format) + "; this build reads format " +
               std::to_string(kFormat) + " only (rebuild the pack with a matching respack)");
    PackageManifest m;
    m.package = r.Str(128);
    m.version = r.Str(128);
    if (!NameRules::IsSafeToken(m.package) || !NameRules::IsSafeToken(m.version))
        r.Fail("names an unsafe package or version");
    uint32_t tagCount = r.Count(4);
    m.tags.reserve(tagCount);
    std::unordered_set<std::string> seenTags;
    for (uint32_t i = 0; i < tagCount; ++i) {
        m.tags.push_back(r.Str(128));
        if (!NameRules::IsSafeToken(m.tags.back())) r.Fail("has an unsafe tag \"" + m.tags.back() + "\"");
        if (!seenTags.insert(m.tags.back()).second) r.Fail("lists tag \"" + m.tags.back() + "\" twice");
    }
    uint32_t bundleCount = r.Count(49);
    m.bundles.resize(bundleCount);
    for (auto& b : m.bundles) {
        b.name = r.Str(1024);
        if (!NameRules::IsSafeRelativePath(b.name))
            r.Fail("names a bundle that would leave the cache folder or is not a safe name: \"" + b.name +
                   "\"");
        b.size = r.U64();
        auto sha = r.Bytes(32);
        std::copy(sha.begin(), sha.end(), b.sha256.begin());
        uint8_t kind = r.U8();
        if (kind > 2) r.Fail("gives bundle \"" + b.name + "\" an unknown scrambling");
        b.scramble = static_cast<ScrambleKind>(kind);
        uint32_t n = r.Count(4);
        b.tags.resize(n);
        for (auto& t : b.tags) {
            t = r.U32();
            if (t >= tagCount) r.Fail("gives bundle \"" + b.name + "\" a tag out of range");
        }
    }
    uint32_t assetCount = r.Count(40);
    m.assets.resize(assetCount);
    for (auto& a : m.assets) {
        a.path = r.Str(1024);
        if (!NameRules::IsSafeAssetPath(a.path)) r.Fail("has an unsafe asset location \"" + a.path + "\"");
        a.bundle = r.U32();
        if (a.bundle >= bundleCount) r.Fail("puts asset \"" + a.path + "\" into a bundle out of range");
        auto sha = r.Bytes(32);
        std::copy(sha.begin(), sha.end(), a.sha256.begin());
    }
    if (r.remaining() != 0) r.Fail("has trailing bytes");
    m.Index();
    if (m.bundleIndex_.size() != m.bundles.size()) r.Fail("lists a bundle name twice");
    if (m.assetIndex_.size() != m.assets.size()) r.Fail("lists an asset location twice");
    return m;
}

std::shared_ptr<const PackageManifest> PackageManifest::Open(std::span<const uint8_t> file,
                                                             const Ed25519::PublicKey& key,
                                                             const std::string& package,
                                                             const std::string& version) {
    std::string what = "manifest " + package + "_" + version;
    auto body = SignedFile::Open(SignedFile::Kind::Manifest, file, key, what);
    auto m = std::make_shared<PackageManifest>(ParseBody(body, what));
    if (m->package != package || m->version != version)
        throw AssetError(what + " holds package " + m->package + " version " + m->version);
    return m;
}

void PackageManifest::Index() {
    assetIndex_.clear();
    bundleIndex_.clear();
    assetIndex_.reserve(assets.size());
    bundleIndex_.reserve(bundles.size());
    for (auto& b : bundles) b.assets.clear();
    for (uint32_t i = 0; i < bundles.size(); ++i) bundleIndex_.emplace(bundles[i].name, i);
    for (uint32_t i = 0; i < assets.size(); ++i) {
        assetIndex_.emplace(assets[i].path, i);
        if (assets[i].bundle < bundles.size()) bundles[assets[i].bundle].assets.push_back(i);
    }
}

const PackageManifest::Asset* PackageManifest::FindAsset(std::string_view location) const {
    auto it = assetIndex_.find(location);
    return it == assetIndex_.end() ? nullptr : &assets[it->second];
}

const PackageManifest::Bundle* PackageManifest::FindBundle(std::string_view name) const {
    auto it = bundleIndex_.find(name);
    return it == bundleIndex_.end() ? nullptr : &bundles[it->second];
}

std::vector<uint32_t> PackageManifest::BundlesForTags(const std::vector<std::string>& wanted) const {
    std::vector<uint32_t> out;
    if (wanted.empty()) {
        out.resize(bundles.size());
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
        return out;
    }
    std::vector<bool> tagWanted(tags.size(), false);
    for (auto& w : wanted)
        for (size_t t = 0; t < tags.size(); ++t)
            if (tags[t] == w) tagWanted[t] = true;
    for (uint32_t i = 0; i < bundles.size(); ++i) {
        auto& b = bundles[i];
        bool take = b.tags.empty();
        for (auto t : b.tags) take = take || tagWanted[t];
        if (take) out.push_back(i);
    }
    return out;
}

}  // namespace Assets
