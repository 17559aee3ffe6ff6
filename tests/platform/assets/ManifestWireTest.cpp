// The manifest on the wire: compressed, checked (size, SHA-256, signature, promised length) before a
// byte is decompressed, and still read in its plain form from roots built before compression.
#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Files.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"

namespace AssetTest {
namespace {

using namespace Assets;

PackageManifest::Draft WideManifest(size_t bundles) {
    PackageManifest::Draft m;
    m.package = "P";
    m.version = "1";
    m.tags = {"a", "b"};
    for (size_t i = 0; i < bundles; ++i) {
        PackageManifest::Draft::Bundle b;
        b.name = "level" + std::to_string(i / 100) + "/b" + std::to_string(i);
        b.size = 1000 + i;
        b.sha256 = DigestOf(b.name);
        b.tags = {static_cast<uint32_t>(i % 2)};
        m.bundles.push_back(b);
        m.assets.push_back({"Assets/L/" + std::to_string(i) + ".bytes", static_cast<uint32_t>(i), b.sha256});
    }
    return m;
}

// The same file with its promised body length changed, signed again with the test key.
std::vector<uint8_t> Promising(std::vector<uint8_t> file, uint64_t bodySize) {
    file.resize(file.size() - 64);
    for (int i = 0; i < 8; ++i) file[20 + i] = static_cast<uint8_t>(bodySize >> (8 * i));
    auto sig = Ed25519::Sign(TestPrivateKey(), file);
    file.insert(file.end(), sig.begin(), sig.end());
    return file;
}

TEST(ManifestWireTest, CompressedManifestOpensAsThePlainOneAndIsSmaller) {
    auto draft = WideManifest(3000);
    auto body = draft.Body();
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto plain = SignedFile::Seal(SignedFile::Kind::Manifest, body, TestPrivateKey());
    auto packed = SignedFile::SealCompressed(SignedFile::Kind::Manifest, body, TestPrivateKey(), 19, 4);
    EXPECT_LT(packed.size(), plain.size() / 2);
    EXPECT_EQ(packed, SignedFile::SealCompressed(SignedFile::Kind::Manifest, body, TestPrivateKey(), 19, 1));
    auto a = PackageManifest::Open(plain, key, "P", "1");
    auto b = PackageManifest::Open(packed, key, "P", "1");
    EXPECT_EQ(b->ToDraft().Body(), body);
    EXPECT_EQ(a->ToDraft().Body(), body);
    EXPECT_EQ(SignedFile::Body(SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, packed, key, "m"), "m"),
              body);
    EXPECT_EQ(b->FindAsset("Assets/L/2999.bytes")->bundle, 2999u);
}

TEST(ManifestWireTest, CompressedManifestIsRefusedBeforeDecompressingWhatItDoesNotPromise) {
    auto body = WideManifest(500).Body();
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto packed = SignedFile::SealCompressed(SignedFile::Kind::Manifest, body, TestPrivateKey());
    auto flipped = packed;
    flipped[packed.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;
    } cases[] = {
        {"damaged frame", flipped, "bad signature"},
        {"promises less", Promising(packed, body.size() - 1), "more than its signed length"},
        {"promises more", Promising(packed, body.size() + 1), "signed length"},
        {"promises a bomb", Promising(packed, PackageManifest::kMaxBodyBytes + 1),
         "larger than a manifest may be"},
    };
    for (auto& c : cases) {
        ExpectAssetError([&] { PackageManifest::Open(c.file, key, "P", "1"); }, c.error, c.name);
        EXPECT_THROW(
            SignedFile::Body(SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, c.file, key, "m"), "m"),
            AssetError)
            << c.name;
    }
    // A plain reader is never handed the compressed form as if it were a body.
    EXPECT_THROW(SignedFile::Open(SignedFile::Kind::Manifest, packed, key, "m"), AssetError);
}

class ManifestWireUpdateTest : public AssetFixture {};

// The root's version file as respack wrote it before format 3: the format-3 manifest is neither
// named nor on the root. Returns the version file.
VersionFile WithoutManifest3(const fs::path& root) {
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto v = VersionFile::Open(Files::ReadBytes(root / "DefaultPackage.version"), key, "DefaultPackage");
    EXPECT_TRUE(v.manifest3);
    if (v.manifest3) fs::remove(root / v.manifest3->file);
    v.manifest3.reset();
    auto f = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
    WriteFile(root / "DefaultPackage.version", std::string(f.begin(), f.end()));
    return v;
}

TEST_F(ManifestWireUpdateTest, UpdateFetchesTheCompressedManifestAndCachesIt) {
    pack.Build("1.0.0");
    WithoutManifest3(pack.server);
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest.zst"), 1);
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest"), 1);  // the same request: no plain one
    auto cached = Files::ReadBytes(cacheDir() / "manifests/DefaultPackage_1.0.0.manifest");
    EXPECT_EQ(cached, Files::ReadBytes(pack.server / "DefaultPackage_1.0.0.manifest.zst"));
    EXPECT_TRUE(pkg->ActiveManifest()->FindBundle("art"));
}

TEST_F(ManifestWireUpdateTest, RootBuiltBeforeCompressionIsReadInItsPlainForm) {
    pack.Build("1.0.0");
    // The version file as an older respack wrote it: no compressed manifest named, none on the root.
    auto v = WithoutManifest3(pack.server);
    ASSERT_TRUE(v.compressedManifest);
    fs::remove(pack.server / v.compressedManifest->file);
    v.compressedManifest.reset();
    auto f = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
    WriteFile(pack.server / "DefaultPackage.version", std::string(f.begin(), f.end()));
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(server.Count(".zst"), 0);
    EXPECT_TRUE(pkg->ActiveManifest()->FindBundle("art"));
}

TEST_F(ManifestWireUpdateTest, CompressedManifestThatPromisesAnotherBodyIsRefused) {
    pack.Build("1.0.0");
    auto v = WithoutManifest3(pack.server);
    // Validly signed and named by the version file, but promising a longer body than its plain file.
    auto packed = Files::ReadBytes(pack.server / v.compressedManifest->file);
    auto lying = Promising(packed, v.manifestSize);
    WriteFile(pack.server / v.compressedManifest->file, std::string(lying.begin(), lying.end()));
    v.compressedManifest->size = lying.size();
    v.compressedManifest->sha256 = Engine::Sha256::Of(lying);
    auto f = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
    WriteFile(pack.server / "DefaultPackage.version", std::string(f.begin(), f.end()));
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    EXPECT_EQ(Update(pkg), "");
    EXPECT_NE(lastError.find("does not promise the size"), std::string::npos) << lastError;
}

// The root's version file named anew with a format-3 manifest of the same content (made here from
// the format-2 one, with one bundle given a delta), promising `bodyDelta` more bytes than its body.
std::vector<uint8_t> AddManifest3(const fs::path& root, int64_t bodyDelta = 0) {
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto v = VersionFile::Open(Files::ReadBytes(root / "DefaultPackage.version"), key, "DefaultPackage");
    auto m = PackageManifest::Open(Files::ReadBytes(root / v.manifestFile), key, "DefaultPackage", v.version);
    auto draft = m->ToDraft();
    draft.format = PackageManifest::kFormat3;
    draft.bundles[0].deltas = {{Engine::Sha256::Digest{1}, 10, 5, Engine::Sha256::Digest{2}}};
    auto body = draft.Body();
    auto file = SignedFile::SealCompressed(SignedFile::Kind::Manifest, body, TestPrivateKey());
    if (bodyDelta) file = Promising(file, body.size() + bodyDelta);
    v.manifest3 = VersionFile::Manifest3{VersionFile::Manifest3FileName("DefaultPackage", v.version),
                                         file.size(), Engine::Sha256::Of(file), body.size()};
    WriteFile(root / v.manifest3->file, std::string(file.begin(), file.end()));
    auto f = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
    WriteFile(root / "DefaultPackage.version", std::string(f.begin(), f.end()));
    return file;
}

TEST_F(ManifestWireUpdateTest, UpdateFetchesTheFormat3ManifestWhenNamedAndTheCacheOpensIt) {
    pack.Build("1.0.0");
    // respack's own format-3 manifest, replaced by one with a delta listed.
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto built =
        VersionFile::Open(Files::ReadBytes(pack.server / "DefaultPackage.version"), key, "DefaultPackage");
    ASSERT_TRUE(built.manifest3);
    EXPECT_EQ(PackageManifest::Open(Files::ReadBytes(pack.server / built.manifest3->file), key,
                                    "DefaultPackage", "1.0.0")
                  ->format(),
              3u);
    auto file = AddManifest3(pack.server);
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest3.zst"), 1);
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest"), 1);  // the same request: no older form
    EXPECT_EQ(Files::ReadBytes(cacheDir() / "manifests/DefaultPackage_1.0.0.manifest"), file);
    EXPECT_EQ(pkg->ActiveManifest()->format(), 3u);
    EXPECT_EQ(pkg->ActiveManifest()->deltasOf(0).size(), 1u);
    // A new process opens the cached format-3 file.
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    pkg = InitHost(server.url());
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    ASSERT_TRUE(pkg->ActiveManifest());
    EXPECT_EQ(pkg->ActiveManifest()->format(), 3u);
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest3.zst"), 1);
}

TEST_F(ManifestWireUpdateTest, Format3ManifestThatPromisesAnotherBodyIsRefused) {
    pack.Build("1.0.0");
    AddManifest3(pack.server, 1);
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    EXPECT_EQ(Update(pkg), "");
    EXPECT_NE(lastError.find("does not promise the size"), std::string::npos) << lastError;
}

}  // namespace
}  // namespace AssetTest
