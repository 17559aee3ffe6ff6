/*
 * Loads an earlier publication from a folder or a single manifest file. Both forms lead to one
 * manifest path, whose file is opened with the key, parsed, and matched against the package and
 * its own file name. A failed check throws before the object is returned.
 */
#include "platform/assets/PackBase.h"

#include <system_error>

#include "platform/assets/AssetError.h"
#include "platform/assets/Files.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"

namespace fs = std::filesystem;

namespace Assets {

PackBase PackBase::Load(const fs::path& path, const std::string& package, const Ed25519::PublicKey& key) {
    PackBase b;
    b.path_ = path;
    std::error_code ec;
    fs::path manifestFile;
    // With the error code, a path that cannot be examined counts as no folder and is tried as a
    // manifest file.
    if (fs::is_directory(path, ec)) {
        b.root_ = path;
        auto v = VersionFile::Open(Files::ReadBytes(path / VersionFile::FileName(package)), key, package);
        manifestFile = path / v.manifestFile;
    } else {
        b.root_ = path.parent_path();
        manifestFile = path;
    }
    // The version comes from the body; the file name must then agree with it.
    auto bytes = Files::ReadBytes(manifestFile);
    auto e =
        SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, key, "base " + manifestFile.string());
    auto body = SignedFile::Body(e, "base " + manifestFile.string());
    auto parsed = PackageManifest::ParseBody(body, "base " + manifestFile.string());
    // One key may sign several packages, so the signature alone does not settle which package this
    // is.
    if (parsed.package != package)
        throw AssetError("base " + manifestFile.string() + " is a manifest of package " + parsed.package +
                         ", not " + package);
    // A renamed copy is refused, even when its content is intact.
    if (manifestFile.filename() != VersionFile::ManifestFileName(package, parsed.version))
        throw AssetError("base " + manifestFile.string() + " is not a manifest file named by its version");
    b.manifest_ = std::make_shared<const PackageManifest>(std::move(parsed));
    return b;
}

}  // namespace Assets
