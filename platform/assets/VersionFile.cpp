/*
 * Turns the version file's members into a JSON body and reads such a body back, refusing it at the
 * first member that breaks a rule. Open takes the body out of the signed envelope, hands it to
 * ParseBody and then compares the package name with the one asked for. The delta lookups search
 * the list that ParseBody filled, and the file name builders serve as the yardstick for the names
 * found in a body.
 */
#include "platform/assets/VersionFile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetError.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/SignedFile.h"
#include "platform/engine/Hex.h"

namespace Assets {

std::vector<uint8_t> VersionFile::Body() const {
    // The ordered kind of JSON keeps members in the order they are set below; the plain kind would
    // sort them by name.
    nlohmann::ordered_json j;
    j["format"] = kFormat;
    j["publication"] = publication;
    j["package"] = package;
    j["version"] = version;
    j["manifest"] = manifestFile;
    j["manifestSize"] = manifestSize;
    j["manifestSha256"] = Engine::Hex::Encode(manifestSha256);
    // An absent optional form leaves out its whole group of members, which is how ParseBody later
    // tells that it is absent.
    if (compressedManifest) {
        j["compressedManifest"] = compressedManifest->file;
        j["compressedManifestSize"] = compressedManifest->size;
        j["compressedManifestSha256"] = Engine::Hex::Encode(compressedManifest->sha256);
    }
    if (manifest3) {
        j["manifest3"] = manifest3->file;
        j["manifest3Size"] = manifest3->size;
        j["manifest3Sha256"] = Engine::Hex::Encode(manifest3->sha256);
        j["manifest3BodySize"] = manifest3->bodySize;
    }
    if (!manifestDeltas.empty()) {
        auto& list = j["manifestDeltas"] = nlohmann::ordered_json::array();
        for (auto& d : manifestDeltas)
            list.push_back({{"baseVersion", d.baseVersion},
                            {"baseSha256", Engine::Hex::Encode(d.baseSha256)},
                            {"file", d.file},
                            {"size", d.size},
                            {"sha256", Engine::Hex::Encode(d.sha256)},
                            {"targetSize", d.targetSize},
                            {"targetSha256", Engine::Hex::Encode(d.targetSha256)}});
    }
    std::string s = j.dump(2) + "\n";
    return std::vector<uint8_t>(s.begin(), s.end());
}

VersionFile VersionFile::ParseBody(std::span<const uint8_t> body, const std::string& what) {
    // The last argument turns exceptions off: malformed text gives a discarded value, so it is
    // reported as an AssetError like every other fault found here.
    nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError(what + " is not JSON");
    // Takes the object to read from as a parameter because the entries of the delta list go
    // through the same checks as the top level; `text` below binds it to the top level.
    auto textOf = [&](const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_string()) throw AssetError(what + " has no text member \"" + key + "\"");
        return it->get<std::string>();
    };
    auto text = [&](const char* key) { return textOf(j, key); };
    auto fmt = j.find("format");
    // The kind is tested before the value is read, and it has to be an unsigned integer, so -1,
    // 2.0 and "2" are all refused along with unknown numbers such as 3.
    if (fmt == j.end() || !fmt->is_number_unsigned() ||
        (fmt->get<uint64_t>() != 1 && fmt->get<uint64_t>() != kFormat))
        throw AssetError(what + " has an unknown format");
    VersionFile v;
    // Format 1 predates publication numbers: it counts as publication 0, below every numbered one.
    if (fmt->get<uint64_t>() == kFormat) {
        auto pub = j.find("publication");
        if (pub == j.end() || !pub->is_number_unsigned())
            throw AssetError(what + " has no publication number");
        v.publication = pub->get<uint64_t>();
    }
    v.package = text("package");
    v.version = text("version");
    v.manifestFile = text("manifest");
    auto numberOf = [&](const nlohmann::json& o, const char* key, const char* name) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_number_unsigned()) throw AssetError(what + " has no " + name);
        return it->get<uint64_t>();
    };
    auto number = [&](const char* key, const char* name) { return numberOf(j, key, name); };
    v.manifestSize = number("manifestSize", "manifest size");
    auto digestOf = [&](const nlohmann::json& o, const char* key, Engine::Sha256::Digest& out) {
        auto sha = Engine::Hex::Decode(textOf(o, key));
        // A SHA-256 is 32 bytes, so 64 hex digits. The length must be checked before the copy,
        // which would otherwise write past the end of `out` or leave part of it unset.
        if (!sha || sha->size() != 32) throw AssetError(what + " has a malformed \"" + key + "\"");
        std::copy(sha->begin(), sha->end(), out.begin());
    };
    auto digest = [&](const char* key, Engine::Sha256::Digest& out) { digestOf(j, key, out); };
    digest("manifestSha256", v.manifestSha256);
    // The file name member decides whether the group is there. Once it is, the size and the digest
    // are required too; without it they are ignored.
    if (j.contains("compressedManifest")) {
        VersionFile::Compressed c;
        c.file = text("compressedManifest");
        c.size = number("compressedManifestSize", "compressed manifest size");
        digest("compressedManifestSha256", c.sha256);
        v.compressedManifest = std::move(c);
    }
    if (j.contains("manifest3")) {
        VersionFile::Manifest3 m;
        m.file = text("manifest3");
        m.size = number("manifest3Size", "format-3 manifest size");
        digest("manifest3Sha256", m.sha256);
        m.bodySize = number("manifest3BodySize", "format-3 manifest body size");
        v.manifest3 = std::move(m);
    }
    // A missing list and an empty one both leave `manifestDeltas` empty; any other kind of value
    // is an error, and one bad entry refuses the whole file.
    if (auto deltas = j.find("manifestDeltas"); deltas != j.end()) {
        if (!deltas->is_array())
            throw AssetError(what + " has a \"manifestDeltas\" member that is not a list");
        for (auto& e : *deltas) {
            if (!e.is_object()) throw AssetError(what + " lists a manifest delta that is not an object");
            VersionFile::Delta d;
            d.baseVersion = textOf(e, "baseVersion");
            digestOf(e, "baseSha256", d.baseSha256);
            d.file = textOf(e, "file");
            d.size = numberOf(e, "size", "manifest delta size");
            digestOf(e, "sha256", d.sha256);
            d.targetSize = numberOf(e, "targetSize", "manifest delta target size");
            digestOf(e, "targetSha256", d.targetSha256);
            if (!NameRules::IsSafeToken(d.baseVersion))
                throw AssetError(what + " lists a manifest delta from an unsafe version");
            v.manifestDeltas.push_back(std::move(d));
        }
    }
    // Checked before the comparisons below, because the expected file names are built from these
    // two strings.
    if (!NameRules::IsSafeToken(v.package) || !NameRules::IsSafeToken(v.version))
        throw AssetError(what + " names an unsafe package or version");
    // For package "base" and version "12" the only name accepted is "base_12.manifest".
    if (v.manifestFile != ManifestFileName(v.package, v.version))
        throw AssetError(what + " names an unexpected manifest file \"" + v.manifestFile + "\"");
    if (v.compressedManifest &&
        v.compressedManifest->file != CompressedManifestFileName(v.package, v.version))
        throw AssetError(what + " names an unexpected compressed manifest file \"" +
                         v.compressedManifest->file + "\"");
    if (v.manifest3 && v.manifest3->file != Manifest3FileName(v.package, v.version))
        throw AssetError(what + " names an unexpected format-3 manifest file \"" + v.manifest3->file + "\"");
    // The names are made from the members, so no listed file can point anywhere else.
    for (auto& d : v.manifestDeltas)
        if (d.file != ManifestDeltaFileName(v.package, v.version, d.sha256))
            throw AssetError(what + " names an unexpected manifest delta file \"" + d.file + "\"");
    return v;
}

// Both the version and the digest of the base body have to match. The pointer leads into
// `manifestDeltas`, so it holds only while this object lives and its list is unchanged.
const VersionFile::Delta* VersionFile::ManifestDeltaFrom(const std::string& baseVersion,
                                                         const Engine::Sha256::Digest& baseSha256) const {
    for (auto& d : manifestDeltas)
        if (d.baseVersion == baseVersion && d.baseSha256 == baseSha256) return &d;
    return nullptr;
}

// Looks at the version name alone, so true here does not mean that ManifestDeltaFrom will find an
// entry: the digest of the caller's body may still differ.
bool VersionFile::HasManifestDeltaFrom(const std::string& baseVersion) const {
    return std::any_of(manifestDeltas.begin(), manifestDeltas.end(),
                       [&](const Delta& d) { return d.baseVersion == baseVersion; });
}

std::string VersionFile::ManifestDeltaFileName(const std::string& package, const std::string& version,
                                               const Engine::Sha256::Digest& sha256) {
    return ManifestFileName(package, version) + "." + Engine::Hex::Encode(sha256) + ".delta";
}

VersionFile VersionFile::Open(std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                              const std::string& package) {
    std::string what = "version file of " + package;
    auto body = SignedFile::Open(SignedFile::Kind::Version, file, key, what);
    VersionFile v = ParseBody(body, what);
    // ParseBody only checks that the names within the body agree with each other, so a properly
    // signed file of another package gets this far and has to be refused here.
    if (v.package != package) throw AssetError(what + " is for package \"" + v.package + "\"");
    return v;
}

}  // namespace Assets
