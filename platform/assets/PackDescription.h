#pragma once
// The pack description that respack builds from and the editor simulation reads in place: the
// package, its version, the assets folder, the bundles (name, tags, asset patterns, scrambling),
// the scrambling keys and which tags go into the built-in package. JSON; see docs/pack-format.md.
// Plain value; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/PackageManifest.h"

namespace Assets {

class PackDescription {
  public:
    struct Bundle {
        std::string name;
        std::vector<std::string> tags;
        std::vector<std::string> patterns;  // as written: exact paths, '*', '?', "[...]" and "**"
        ScrambleKind scramble = ScrambleKind::None;
        std::vector<std::string> assets;  // resolved locations, sorted
    };

    std::string package;
    std::string version;  // may be empty when the build gives it
    std::filesystem::path assetsRoot;
    uint32_t scrambleOffset = 0;  // filler bytes before offset-scrambled content
    std::optional<uint8_t> streamKey;
    std::optional<std::vector<std::string>> builtinTags;  // absent: every bundle is built in
    std::vector<Bundle> bundles;

    // Reads a description and resolves every bundle's patterns against the assets folder (the
    // "assets" member, relative to the description's folder, unless assetsRoot is given). Throws
    // AssetError on unsafe names, unknown keys of scrambling, patterns that match nothing, an
    // asset claimed by two bundles, or a key missing for a scrambling in use.
    static PackDescription Load(const std::filesystem::path& file,
                                const std::optional<std::filesystem::path>& assetsRoot = std::nullopt);

    // Only the JSON part of Load: checks every member but resolves nothing (assetsRoot is the
    // "assets" member as written). `where` names the description in errors. Throws AssetError.
    static PackDescription Parse(std::string_view json, const std::string& where);

    // Whether '/'-separated `path` matches `pattern` ("**" spans any number of folders).
    static bool Matches(const std::string& pattern, const std::string& path);
    // Whether the bundle goes into the built-in package.
    bool IsBuiltin(const Bundle& b) const;
};

}  // namespace Assets
