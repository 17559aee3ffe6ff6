#pragma once
// An earlier publication kept on the build machine, that `respack build --base` makes deltas
// from: its manifest (checked with the build's key) and its bundles folder, from which the old
// bundles' bytes are read. Given as either
//   - a resource root, or a copy of one as it was then: the manifest its version file names, and
//     "<root>/bundles/"; or
//   - a plain manifest file inside a resource root ("<root>/<package>_<version>.manifest"), whose
//     folder holds "bundles/" (the root keeps every version's bundles, so older versions of one root
//     serve as bases without copies).
// Immutable once loaded; any thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/assets/Ed25519.h"
#include "platform/assets/PackageManifest.h"

namespace Assets {

class PackBase {
  public:
    // Throws AssetError when the path holds no such publication of `package`, or its manifest is
    // not signed by `key`.
    static PackBase Load(const std::filesystem::path& path, const std::string& package,
                         const Ed25519::PublicKey& key);

    // The base's version of the bundle called `name`, if it had one.
    std::optional<PackageManifest::Bundle> Find(std::string_view name) const {
        return manifest_->FindBundle(name);
    }
    // Where the bytes of a bundle of this base are on the build machine.
    std::filesystem::path FileOf(const PackageManifest::Bundle& b) const { return root_ / b.FilePath(); }
    const std::string& version() const { return manifest_->version; }
    const std::filesystem::path& path() const { return path_; }
    // The resource root it belongs to (the folder of its manifest file).
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path path_, root_;
    std::shared_ptr<const PackageManifest> manifest_;
};

}  // namespace Assets
