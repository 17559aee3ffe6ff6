#pragma once
// What a package name, a version and a bundle or asset name may look like. Names become parts of
// file paths (cache, built-in folder) and of URLs, so anything that could leave its folder or needs
// escaping is refused. Stateless; any thread.
#include <string_view>

namespace Assets {

class NameRules {
  public:
    // One path segment: 1..128 characters of [A-Za-z0-9._-], not "." or "..".
    static bool IsSafeToken(std::string_view s);
    // '/'-separated safe tokens, at most 512 characters: no leading or trailing '/', no empty
    // segment, no "." or "..", no backslash.
    static bool IsSafeRelativePath(std::string_view s);
    // An asset location: like a relative path, but its segments may also hold spaces and other
    // printable characters except '\\', ':' and control characters.
    static bool IsSafeAssetPath(std::string_view s);
};

}  // namespace Assets
