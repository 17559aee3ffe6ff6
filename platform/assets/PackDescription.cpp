/*
 * Turns a JSON pack description into a checked list of bundles and, when it is loaded from a file,
 * resolves each bundle's patterns to the asset files on disk. Parse works on the text alone and
 * leaves the bundles' asset lists empty; Load reads the file, calls Parse, then walks the assets
 * folder and fills those lists. A pattern must match at least one file, and a file may belong to
 * at most one bundle. A broken rule is thrown as an AssetError, so the caller never receives a
 * half-checked description.
 */
#include "platform/assets/PackDescription.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/assets/AssetError.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/PatternIndex.h"

namespace fs = std::filesystem;

namespace Assets {

namespace {

// An absent member gives an empty list, not an error, so a caller that needs entries must check
// for that itself, as Parse does for a bundle's "assets". One element that is not a text refuses
// the whole list.
std::vector<std::string> TextList(const nlohmann::json& j, const char* key, const std::string& where) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_array()) throw AssetError(where + ": \"" + key + "\" must be a list of texts");
    for (auto& v : *it) {
        if (!v.is_string()) throw AssetError(where + ": \"" + key + "\" must be a list of texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A text member, or `fallback` when it is absent; any other kind is refused by name (the JSON
// library's own type errors would not say which member was wrong).
std::string Text(const nlohmann::json& j, const char* key, const std::string& where, std::string fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_string()) throw AssetError(where + ": \"" + key + "\" must be a text");
    return it->get<std::string>();
}

// A non-negative number, written as a number or as text (decimal or 0x..), read in 64 bits so that
// nothing large wraps into the ranges the callers check.
uint64_t Number(const nlohmann::json& v, const std::string& what) {
    // The JSON library stores whole numbers without a minus sign as unsigned, so -1 and 1.5 both
    // fall through to the error at the end.
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // std::stoull would skip leading spaces and accept a minus sign, wrapping "-1" to a huge
        // value; asking for a digit first keeps both out.
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
            try {
                size_t used = 0;
                unsigned long long n = std::stoull(s, &used, 0);
                // The whole text must be consumed: "12kb" stops with used at 2 of 4 and is
                // refused. A value beyond 64 bits makes std::stoull throw, which ends in the same
                // error.
                if (used == s.size()) return n;
            } catch (const std::exception&) {
            }
        }
    }
    throw AssetError(what + " must be a non-negative number");
}

}  // namespace

bool PackDescription::Matches(const std::string& pattern, const std::string& path) {
    return PatternIndex::Matches(pattern, path);
}

// With builtinTags {"core"}, a bundle tagged "core" or not tagged at all is built in, while one
// tagged only "extra" is not. One shared tag is enough.
bool PackDescription::IsBuiltin(const Bundle& b) const {
    if (!builtinTags || b.tags.empty()) return true;
    for (auto& t : b.tags)
        if (std::find(builtinTags->begin(), builtinTags->end(), t) != builtinTags->end()) return true;
    return false;
}

PackDescription PackDescription::Parse(std::string_view json, const std::string& where) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, so it is
    // reported as an AssetError like the other faults.
    nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError(where + " is not a JSON object");

    PackDescription d;
    d.package = Text(j, "package", where, {});
    if (!NameRules::IsSafeToken(d.package))
        throw AssetError(where + ": \"package\" is missing or not a safe name");
    d.version = Text(j, "version", where, {});
    // The version may be left out, which leaves it empty; it is checked only when the member is
    // there.
    if (j.contains("version") && !NameRules::IsSafeToken(d.version))
        throw AssetError(where + ": \"version\" is not a safe name");
    d.assetsRoot = Text(j, "assets", where, ".");

    // Read before the bundles, whose own "scramble" choice is checked against the offset and key
    // set here.
    if (auto s = j.find("scramble"); s != j.end()) {
        if (!s->is_object()) throw AssetError(where + ": \"scramble\" must be an object");
        for (auto& [k, v] : s->items()) {
            if (k == "offset") {
                uint64_t offset = Number(v, where + ": scramble offset");
                // Compared in 64 bits before narrowing, so a value such as 4294967297 is refused
                // instead of becoming 1. Exactly 1048576 still passes.
                if (offset > (1u << 20)) throw AssetError(where + ": scramble offset is larger than 1 MiB");
                d.scrambleOffset = static_cast<uint32_t>(offset);
            } else if (k == "streamKey") {
                uint64_t key = Number(v, where + ": scramble streamKey");
                if (key == 0 || key > 255) throw AssetError(where + ": scramble streamKey must be 1..255");
                d.streamKey = static_cast<uint8_t>(key);
            } else {
                throw AssetError(where + ": unknown scramble key \"" + k + "\"");
            }
        }
    }
    // Absent and empty differ: without the member every bundle is built in, while an empty list
    // leaves only the untagged bundles built in.
    if (j.contains("builtinTags")) d.builtinTags = TextList(j, "builtinTags", where);

    auto bundles = j.find("bundles");
    if (bundles == j.end() || !bundles->is_array()) throw AssetError(where + ": \"bundles\" must be a list");
    std::set<std::string> names;
    for (auto& bj : *bundles) {
        if (!bj.is_object()) throw AssetError(where + ": each bundle must be an object");
        Bundle b;
        b.name = Text(bj, "name", where + ": a bundle", {});
        std::string bw = where + ": bundle \"" + b.name + "\"";
        if (!NameRules::IsSafeRelativePath(b.name)) throw AssetError(bw + " has no safe name");
        if (!names.insert(b.name).second) throw AssetError(bw + " is listed twice");
        for (auto& t : TextList(bj, "tags", bw)) {
            if (!NameRules::IsSafeToken(t)) throw AssetError(bw + " has an unsafe tag \"" + t + "\"");
            // Repeated tags are dropped quietly, keeping the first one's place: a, b, a becomes a,
            // b.
            if (std::find(b.tags.begin(), b.tags.end(), t) == b.tags.end()) b.tags.push_back(t);
        }
        b.patterns = TextList(bj, "assets", bw);
        if (b.patterns.empty()) throw AssetError(bw + " lists no assets");
        std::string scramble = Text(bj, "scramble", bw, "none");
        if (scramble == "none")
            b.scramble = ScrambleKind::None;
        else if (scramble == "offset")
            b.scramble = ScrambleKind::Offset;
        else if (scramble == "stream")
            b.scramble = ScrambleKind::Stream;
        else
            throw AssetError(bw + " has unknown scrambling \"" + scramble + "\" (none, offset or stream)");
        // Offset 0 counts as not given, whether "scramble" leaves it out or states it as 0.
        if (b.scramble == ScrambleKind::Offset && d.scrambleOffset == 0)
            throw AssetError(bw + " is scrambled by offset but \"scramble\" gives no offset");
        if (b.scramble == ScrambleKind::Stream && !d.streamKey)
            throw AssetError(bw + " is scrambled by stream but \"scramble\" gives no streamKey");
        d.bundles.push_back(std::move(b));
    }
    return d;
}

PackDescription PackDescription::Load(const fs::path& file, const std::optional<fs::path>& assetsRoot) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError("cannot read pack description " + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string where = "pack description " + file.string();
    PackDescription d = Parse(text, where);
    // A relative "assets" is taken from the description's own folder, not the working directory;
    // an absolute one replaces that folder. The caller's override is used as it is.
    d.assetsRoot = assetsRoot ? *assetsRoot : file.parent_path() / d.assetsRoot;
    if (!fs::is_directory(d.assetsRoot))
        throw AssetError(where + ": assets folder " + d.assetsRoot.string() + " does not exist");

    // Every regular file below the assets folder, as '/'-separated relative paths, sorted.
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(d.assetsRoot); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_regular_file()) continue;
        // The walk's paths begin with the folder as given: cutting it off needs no look at the disk.
        files.push_back(it->path().lexically_relative(d.assetsRoot).generic_string());
    }
    // Folder walks come in no fixed order. Sorting makes the file numbers below, and so the order
    // of each bundle's assets, the same on every run.
    std::sort(files.begin(), files.end());

    // Each file is matched once, against the patterns that can match it; what it finds is then
    // taken bundle by bundle, in the order (and with the errors) of a description read one bundle
    // at a time.
    PatternIndex index;
    // Maps a pattern's number to its bundle. Numbers run on across bundles: two patterns in the
    // first and one in the second give 0, 0, 1.
    std::vector<uint32_t> patternBundle;
    for (uint32_t bi = 0; bi < d.bundles.size(); ++bi)
        for (auto& p : d.bundles[bi].patterns) {
            // The number is the table's size before the push, so these two lines must stay paired
            // and in this order.
            index.Add(p, static_cast<uint32_t>(patternBundle.size()));
            patternBundle.push_back(bi);
        }
    std::vector<uint8_t> patternUsed(patternBundle.size(), 0);
    std::vector<std::vector<uint32_t>> found(d.bundles.size());  // file numbers, ascending
    std::vector<std::string> segments;
    std::vector<uint32_t> hits;
    for (uint32_t fi = 0; fi < files.size(); ++fi) {
        hits.clear();
        index.Match(files[fi], segments, hits);
        for (uint32_t pid : hits) {
            patternUsed[pid] = 1;
            auto& list = found[patternBundle[pid]];
            // Two patterns of one bundle may hit the same file. Files are visited in ascending
            // order, so comparing with the last entry is enough to keep it once; a second entry
            // would later look like a clash of the bundle with itself.
            if (list.empty() || list.back() != fi) list.push_back(fi);
        }
    }
    // UINT32_MAX marks a file that no bundle has taken yet.
    std::vector<uint32_t> owner(files.size(), UINT32_MAX);
    // Counts patterns in the same bundle-by-bundle order in which they were numbered above;
    // changing one loop's order alone would blame the wrong pattern.
    uint32_t pid = 0;
    for (uint32_t bi = 0; bi < d.bundles.size(); ++bi) {
        auto& b = d.bundles[bi];
        for (auto& p : b.patterns)
            if (!patternUsed[pid++])
                throw AssetError(where + ": pattern \"" + p + "\" of bundle \"" + b.name +
                                 "\" matches no file");
        b.assets.reserve(found[bi].size());
        for (uint32_t fi : found[bi]) {
            const std::string& f = files[fi];
            // Only files that a bundle picked are checked, so a stray file with an odd name that
            // no pattern matches does not stop the load.
            if (!NameRules::IsSafeAssetPath(f))
                throw AssetError(where + ": asset \"" + f + "\" has an unsafe name");
            if (owner[fi] != UINT32_MAX)
                throw AssetError(where + ": asset \"" + f + "\" is in bundles \"" +
                                 d.bundles[owner[fi]].name + "\" and \"" + b.name + "\"");
            owner[fi] = bi;
            b.assets.push_back(f);
        }
    }
    return d;
}

}  // namespace Assets
