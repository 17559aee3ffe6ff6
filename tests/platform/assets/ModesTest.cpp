// Play modes, content preparation, raw-file loading, routines and the operation system.
#include "AssetFixture.h"
#include "platform/assets/Files.h"
#include "platform/assets/OperationSystem.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Component.h"
#include "platform/engine/Hex.h"
#include "platform/engine/SceneObject.h"

namespace AssetTest {
namespace {

using Assets::AssetSystem;
using Assets::OperationStatus;

// The two members are filled by HostWithEverything, which a test must call before using them.
// Tests with another set-up declare a local pkg that hides the member.
class ModesTest : public AssetFixture {
  protected:
    // Version 1.0.0 of the pack, served by resserver and downloaded whole into the host-mode package.
    void HostWithEverything() {
        pack.Build("1.0.0");
        server = &Keep<ResServer>(pack.server);
        pkg = InitHost(server->url());
        // A failed ASSERT leaves this helper and not the calling test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE. Otherwise they would go on with a package that has no content.
        ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
        ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 0))->Succeeded());
    }
    // Null until HostWithEverything runs. It holds the address of the server returned by Keep, so
    // that a test can start a second run against the same URL.
    ResServer* server = nullptr;
    std::shared_ptr<Assets::ResourcePackage> pkg;
};

// Initialises the package from its built-in copy and runs frames until that ends. It asserts
// nothing, because some callers expect a failure: the package comes back either way, and a caller
// that needs the status or the error text passes `op`.
std::shared_ptr<Assets::ResourcePackage> InitOffline(
    std::shared_ptr<TestDecryption> dec, const std::string& key,
    std::shared_ptr<Assets::InitializeOperation>* op = nullptr) {
    auto pkg = AssetSystem::CreatePackage("DefaultPackage");
    AssetSystem::SetDefaultPackage(pkg);
    auto p = std::make_shared<Assets::OfflineModeOptions>();
    p->publicKey = key;
    p->decryptionServices = dec;
    auto init = pkg->Initialize(p);
    RunFrames([&] { return init->isDone(); });
    if (op) *op = init;
    return pkg;
}

TEST_F(ModesTest, OfflineModeServesTheBuiltinPackage) {
    // No tag list is given, so the built-in copy holds the bundles of every tag. The empty
    // download list and the read of the Dlc asset below depend on that.
    pack.Build("1.0.0", std::nullopt, true);
    std::shared_ptr<Assets::InitializeOperation> init;
    auto pkg = InitOffline(decryption, TestPublicKey(), &init);
    ASSERT_TRUE(init->Succeeded()) << init->Error();
    EXPECT_EQ(pkg->Mode(), Assets::PlayMode::Offline);
    auto v = Await(pkg->RequestVersion(true, 5));
    ASSERT_TRUE(v->Succeeded()) << v->Error();
    EXPECT_EQ(v->PackageVersion(), "1.0.0");
    EXPECT_TRUE(Await(pkg->UpdateManifest("1.0.0", true, 5))->Succeeded());
    // The built-in version is the one version offline mode can offer. Asking for it succeeds, and
    // asking for another fails with both versions named.
    auto other = Await(pkg->UpdateManifest("2.0.0", true, 5));
    EXPECT_FALSE(other->Succeeded());
    EXPECT_NE(other->Error().find("has version 1.0.0, not 2.0.0"), std::string::npos) << other->Error();
    EXPECT_EQ(Listed(pkg->CreateDownloaderForAll(10, 3))->TotalDownloadCount(), 0);
    EXPECT_TRUE(Await(pkg->RemoveUnusedCacheFiles())->Succeeded());
    auto raw = AssetSystem::ReadRawFile("Assets/ABHotDlls/GameApp.dll.bytes");
    EXPECT_EQ(raw.GetRawFileText(), Asset("Assets/ABHotDlls/GameApp.dll.bytes"));
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the path
    // starts with the built-in bundle folder.
    EXPECT_EQ(
        raw.GetRawFilePath().rfind((pack.streaming / "BuiltinPackages/DefaultPackage/bundles/").string(), 0),
        0u);
    EXPECT_EQ(RawText(pkg, "Assets/UI/atlas.bin"), Asset("Assets/UI/atlas.bin"));
    EXPECT_EQ(RawText(pkg, "Dlc/pack1/level.bin"), Asset("Dlc/pack1/level.bin"));
    // Checked last, after the clean-up and the reads, since any of them could have created the
    // cache folder.
    EXPECT_FALSE(fs::exists(tmp / "persist" / "AssetCache"));
}

// Signs the built-in manifest anew after `edit` changed its body, and its version file to match,
// so that only what the edit did is wrong.
void ResealBuiltinManifest(const fs::path& pkgDir,
                           const std::function<std::vector<uint8_t>(std::vector<uint8_t>)>& edit) {
    using Assets::SignedFile;
    // The order matters. The version file names the manifest, so it is opened first; the manifest
    // is then edited, sealed and written; the version file is sealed last, because it carries the
    // size and digest of the finished manifest file.
    auto key = *Assets::Ed25519::ParsePublicKey(TestPublicKey());
    auto versionPath = pkgDir / "DefaultPackage.version";
    auto vf = Assets::VersionFile::Open(Assets::Files::ReadBytes(versionPath), key, "DefaultPackage");
    auto body =
        SignedFile::Open(SignedFile::Kind::Manifest, Assets::Files::ReadBytes(pkgDir / vf.manifestFile), key,
                         "built-in manifest");
    auto file = SignedFile::Seal(SignedFile::Kind::Manifest, edit(std::move(body)), TestPrivateKey());
    WriteFile(pkgDir / vf.manifestFile, std::string(file.begin(), file.end()));
    // Both values describe the whole sealed file and not just its body. Left stale, they would
    // stop the package with "does not match its version file", and the fault made by `edit` would
    // never be reached.
    vf.manifestSize = file.size();
    vf.manifestSha256 = Engine::Sha256::Of(file);
    auto version = SignedFile::Seal(SignedFile::Kind::Version, vf.Body(), TestPrivateKey());
    WriteFile(versionPath, std::string(version.begin(), version.end()));
}

TEST_F(ModesTest, RawFilesCarryTheManifestDigestOfTheirPlainBytes) {
    pack.Build("1.0.0", std::nullopt, true);
    auto pkg = InitOffline(decryption, TestPublicKey());
    ASSERT_TRUE(pkg->IsInitialized());
    // One asset for each kind of scrambling. The expected kind is stated so that a change in how
    // the pack is laid out fails here, and does not quietly leave a kind untested.
    struct Case {
        const char* location;
        Assets::ScrambleKind kind;
    } cases[] = {{"Assets/ABHotDlls/GameApp.dll.bytes", Assets::ScrambleKind::Stream},
                 {"Assets/UI/atlas.bin", Assets::ScrambleKind::Offset},
                 {"Common/base.txt", Assets::ScrambleKind::None}};
    for (auto& c : cases) {
        auto raw = pkg->ReadRawFile(c.location);
        EXPECT_EQ(pkg->ActiveManifest()->FindBundle(raw.BundleName())->scramble, c.kind) << c.location;
        EXPECT_EQ(raw.GetRawFileText(), Asset(c.location)) << c.location;
        // The digest is that of the text as it was authored. For the two scrambled bundles this
        // shows it is taken after the scrambling is undone.
        EXPECT_EQ(raw.Sha256Hex(), Sha256Hex(Asset(c.location))) << c.location;
        EXPECT_EQ(raw.Sha256Hex(), Engine::Hex::Encode(raw.Sha256Digest()));
    }
}

TEST_F(ModesTest, AssetWhoseManifestDigestDoesNotMatchItsBundleIsRefused) {
    pack.Build("1.0.0", std::nullopt, true);
    // A correctly signed manifest whose entry for the code module names other bytes than the
    // bundle (itself intact and matching its own digest) holds.
    ResealBuiltinManifest(pack.streaming / "BuiltinPackages/DefaultPackage", [](std::vector<uint8_t> body) {
        auto m = Assets::PackageManifest::ParseBody(body, "m").ToDraft();
        // Flipping one bit guarantees a different digest, whatever the value was. Just the asset's
        // digest changes; the bundle's own entry stays as it was, so the bundle check still passes
        // and the asset check has to find the mismatch.
        for (auto& a : m.assets)
            if (a.path == "Assets/ABHotDlls/GameApp.dll.bytes") a.sha256[0] ^= 1;
        return m.Body();
    });
    auto pkg = InitOffline(decryption, TestPublicKey());
    // Initialisation does not compare asset digests with bundle contents, so the package opens
    // normally and the mismatch shows when the asset is read.
    ASSERT_TRUE(pkg->IsInitialized());
    ExpectAssetError([&] { pkg->ReadRawFile("Assets/ABHotDlls/GameApp.dll.bytes"); },
                     "do not match the SHA-256 the manifest gives for the asset",
                     "a raw file that does not match its manifest digest");
    // The refusal concerns the one asset; others in the same package still load.
    EXPECT_EQ(RawText(pkg, "Common/base.txt"), Asset("Common/base.txt"));
}

// One way to make the built-in package unacceptable, with the error it must lead to.
struct BadBuiltin {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // Run on the package folder after the build and before initialisation.
    std::function<void(const fs::path& pkgDir)> spoil;
    // When true, the package is opened with the public half of a newly generated key pair, so
    // files that are intact fail their signature check.
    bool otherKey;
    // A fragment searched for in the error, not the whole message.
    const char* error;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const BadBuiltin& b, std::ostream* os) {
    *os << b.name;
}

class OfflineFaultTest : public AssetFixture, public ::testing::WithParamInterface<BadBuiltin> {};

TEST_P(OfflineFaultTest, RefusesTheBuiltinPackage) {
    pack.Build("1.0.0", std::nullopt, true);
    GetParam().spoil(pack.streaming / "BuiltinPackages/DefaultPackage");
    std::shared_ptr<Assets::InitializeOperation> init;
    auto pkg = InitOffline(
        decryption, GetParam().otherKey ? Assets::Ed25519::Generate().publicHex : TestPublicKey(), &init);
    EXPECT_EQ(init->Status(), OperationStatus::Failed);
    EXPECT_NE(init->Error().find(GetParam().error), std::string::npos) << init->Error();
    // After a failed initialisation the package object still exists and must refuse work in both
    // styles: a direct read throws, while a request returns an operation that fails.
    EXPECT_FALSE(pkg->IsInitialized());
    EXPECT_THROW(pkg->ReadRawFile("Common/base.txt"), Assets::AssetError);
    EXPECT_FALSE(Await(pkg->RequestVersion())->Succeeded());
}

INSTANTIATE_TEST_SUITE_P(Faults, OfflineFaultTest,
                         ::testing::Values(BadBuiltin{"OtherKey", [](auto&) {}, true, "bad signature"},
                                           BadBuiltin{"Missing", [](auto& d) { fs::remove_all(d); }, false,
                                                      "cannot read"},
                                           BadBuiltin{"TamperedManifest",
                                                      [](auto& d) {
                                                          // The version in the file name has to match the one
                                                          // RefusesTheBuiltinPackage builds.
                                                          auto p = d / "DefaultPackage_1.0.0.manifest";
                                                          auto s = ReadFile(p);
                                                          // The file is written back without sealing and with
                                                          // its size unchanged, so the digest in the version
                                                          // file is what gives the change away.
                                                          s[30] ^= 1;
                                                          WriteFile(p, s);
                                                      },
                                                      false, "does not match its version file"},
                                           BadBuiltin{"Format1",
                                                      [](auto& d) {
                                                          // Resealed, unlike the case above: signature, size
                                                          // and digest all match again, and the format number
                                                          // is left as the one thing to object to.
                                                          ResealBuiltinManifest(
                                                              d, [](std::vector<uint8_t> body) {
                                                                  // The format number starts at the first byte of the
                                                                  // body, so writing 1 there makes the manifest claim
                                                                  // format 1.
                                                                  body[0] = 1;
                                                                  return body;
                                                              });
                                                      },
                                                      false, "has manifest format 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModesTest, MalformedPublicKeyFailsInitialisation) {
    pack.Build("1.0.0", std::nullopt, true);
    std::shared_ptr<Assets::InitializeOperation> init;
    InitOffline(decryption, "not-a-key", &init);
    // The message is compared whole, so a change of its wording or of the package name in it fails
    // here.
    EXPECT_EQ(init->Error(), "package DefaultPackage: the public key is not 64 hex digits");
}

TEST_F(ModesTest, EditorSimulationReadsTheAuthoringFolder) {
    pack.Build("1.0.0");
    auto path = AssetSystem::SimulateBuild("DefaultPackage", pack.description);
    auto pkg = AssetSystem::CreatePackage("DefaultPackage");
    auto p = std::make_shared<Assets::SimulationModeOptions>();
    // Only the manifest path is set. No public key or decryption service is passed, because this
    // mode reads the authoring files directly.
    p->simulateManifestPath = path;
    auto init = Await(pkg->Initialize(p));
    ASSERT_TRUE(init->Succeeded()) << init->Error();
    EXPECT_EQ(Await(pkg->RequestVersion())->PackageVersion(), "1.0.0");
    // Nothing is built: a change in the authoring folder shows at once.
    WriteFile(pack.assets / "Common/base.txt", "edited");
    auto raw = pkg->ReadRawFile("Common/base.txt");
    EXPECT_EQ(raw.GetRawFileText(), "edited");
    EXPECT_EQ(raw.Sha256Hex(), Sha256Hex("edited"));  // no signed manifest: the file as read
    EXPECT_EQ(raw.BundleName(), "common");
    EXPECT_EQ(RawText(pkg, "Assets/ABHotDlls/GameApp.dll.bytes"),
              Asset("Assets/ABHotDlls/GameApp.dll.bytes"));
    // The bundles count as present although none was built or downloaded, so there is nothing to
    // fetch.
    EXPECT_EQ(Listed(pkg->CreateDownloader({"mainapp"}, 10, 3))->TotalDownloadCount(), 0);
    EXPECT_THROW(pkg->ReadRawFile("Assets/Nope.txt"), Assets::AssetError);
    EXPECT_TRUE(decryption->streamCalls.empty());
}

TEST_F(ModesTest, HostModeTakesBuiltinBundlesFromTheApplication) {
    // Just the bundles tagged mainapp go into the application. The hotfix bundle hotdll exists on
    // the server alone, which is why it is the single entry in the download list below.
    pack.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    auto& server = Keep<ResServer>(pack.server);
    auto query = std::make_shared<CountingQuery>(pack.streaming / "BuiltinPackages");
    auto pkg = InitHost(server.url(), query);
    // Before any request the package already has the built-in version.
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto d = Listed(pkg->CreateDownloader({"mainapp", "hotfix"}, 10, 3));
    EXPECT_EQ(d->BundleNames(), std::vector<std::string>{"hotdll"});
    EXPECT_EQ(d->ListingError(), "");
    const auto ui = pkg->ActiveManifest()->FindBundle("ui/main");
    // Shows that the listing really consulted the query service, and in which form: the package
    // name, a slash, then the bundle's path within the package.
    EXPECT_NE(std::find(query->asked.begin(), query->asked.end(), "DefaultPackage/" + ui->FilePath()),
              query->asked.end());
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    auto ui1 = pkg->ReadRawFile("Assets/UI/main.json");
    EXPECT_EQ(ui1.GetRawFileText(), Asset("Assets/UI/main.json"));
    EXPECT_NE(ui1.GetRawFilePath().find("BuiltinPackages"), std::string::npos);
    EXPECT_EQ(RawText(pkg, "Assets/ABHotDlls/GameApp.dll.bytes"),
              Asset("Assets/ABHotDlls/GameApp.dll.bytes"));
}

// The application's own copy of a bundle, damaged (a failing storage, a tampered package): it cannot
// leave the application, so it is set aside for the run and the bundle comes from the server.
TEST_F(ModesTest, ADamagedBuiltinBundleIsDownloadedAndReadFromTheCache) {
    pack.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    auto& server = Keep<ResServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    const auto manifest = pkg->ActiveManifest();
    const auto ui = *manifest->FindBundle("ui/main");
    const fs::path copy = pack.streaming / "BuiltinPackages/DefaultPackage" / ui.FilePath();
    std::string bytes = ReadFile(copy);
    // One bit in the middle changes while the size stays the same, so comparing sizes could not
    // reveal the damage.
    bytes[bytes.size() / 2] ^= 0x01;
    WriteFile(copy, bytes);
    // The damage goes unnoticed here. This download brings in hotdll, so that the list made after
    // the failed read holds ui/main alone.
    EXPECT_TRUE(Download(pkg->CreateDownloader({"mainapp", "hotfix"}, 10, 3))->Succeeded());

    // The exception is caught by hand because two fragments of the same message are checked.
    // Reading a second time would not do, since the first read has already set the copy aside.
    try {
        pkg->ReadRawFile("Assets/UI/main.json");
        ADD_FAILURE() << "a damaged bundle was read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("is damaged"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("set aside for this run"), std::string::npos) << e.what();
    }
    // The same tags as before the read now give ui/main: once set aside, the built-in copy no
    // longer counts as present.
    auto d = Listed(pkg->CreateDownloader({"mainapp", "hotfix"}, 10, 3));
    EXPECT_EQ(d->BundleNames(), std::vector<std::string>{"ui/main"});
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    auto read = pkg->ReadRawFile("Assets/UI/main.json");
    EXPECT_EQ(read.GetRawFileText(), Asset("Assets/UI/main.json"));
    EXPECT_EQ(read.GetRawFilePath().find("BuiltinPackages"), std::string::npos) << read.GetRawFilePath();
    EXPECT_EQ(ReadFile(copy), bytes) << "the application's files are never written";
}

// A listing that could not be made is an error, never "nothing is missing".
TEST_F(ModesTest, AFailingBuiltinQueryFailsTheListing) {
    // Stands in for a platform query that breaks, which must not be taken for the answer "not
    // built in".
    struct ThrowingQuery : Assets::IQueryServices {
        bool QueryPackAssets(const std::string&) override { throw std::runtime_error("no activity"); }
    };
    pack.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    auto& server = Keep<ResServer>(pack.server);
    auto pkg = InitHost(server.url(), std::make_shared<ThrowingQuery>());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto d = Listed(pkg->CreateDownloader({"mainapp", "hotfix"}, 10, 3));
    // A count of 0 is also what a complete package gives, so ListingError is what tells the two
    // apart.
    EXPECT_EQ(d->TotalDownloadCount(), 0);
    EXPECT_NE(d->ListingError().find("no activity"), std::string::npos) << d->ListingError();
    // Running the downloader anyway must end in failure with the same cause; success with zero
    // files would let the application start with bundles missing.
    Download(d);
    EXPECT_FALSE(d->Succeeded());
    EXPECT_NE(d->Error().find("no activity"), std::string::npos) << d->Error();
    EXPECT_FALSE(Listed(pkg->CreateDownloaderForAll(10, 3))->ListingError().empty());
}

// What the failure state does: prepare the content in use and count what is missing.
TEST_F(ModesTest, PreparingTheActiveContentWorksOffTheNetwork) {
    pack.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    // The port was free when asked for, so nothing should be listening there and requests to the
    // server fail.
    auto pkg = InitHost("http://127.0.0.1:" + std::to_string(FreePort()));
    EXPECT_FALSE(Await(pkg->RequestVersion(true, 5))->Succeeded());
    auto prep = Await(pkg->PrepareContent(pkg->ActiveVersion(), 5));
    ASSERT_TRUE(prep->Succeeded()) << prep->Error();
    EXPECT_EQ(Listed(prep->CreateDownloader({"mainapp"}, 10, 3))->TotalDownloadCount(), 0);
    // The mainapp bundles are built in, so adding the hotfix tag raises the count from 0 to 1, for
    // hotdll.
    EXPECT_EQ(Listed(prep->CreateDownloader({"mainapp", "hotfix"}, 10, 3))->TotalDownloadCount(), 1);
}

TEST_F(ModesTest, PreparationFailsWithoutContentOnTheDevice) {
    auto pkg = InitHost("http://127.0.0.1:" + std::to_string(FreePort()));
    // No pack was built, so there is no active version, and the empty string is what
    // PrepareContent gets.
    EXPECT_EQ(pkg->ActiveVersion(), "");
    auto prep = Await(pkg->PrepareContent(pkg->ActiveVersion(), 5));
    EXPECT_FALSE(prep->Succeeded());
    // A failed preparation still returns a downloader that can be used; the failure appears when
    // it is run, so the caller needs no null check.
    auto d = prep->CreateDownloader({"mainapp"}, 10, 3);
    Download(d);
    EXPECT_FALSE(d->Succeeded());
}

TEST_F(ModesTest, PreparingAnotherVersionKeepsTheActiveOne) {
    ASSERT_NO_FATAL_FAILURE(HostWithEverything());
    // Built into the folder the server is already serving, so the new version appears at the same
    // URL.
    pack.Build("2.0.0");
    auto prep = Await(pkg->PrepareContent("2.0.0", 5));
    ASSERT_TRUE(prep->Succeeded()) << prep->Error();
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    // The version recorded on disk must stay as well, not just the one in memory.
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
    auto names = Listed(prep->CreateDownloaderForAll(10, 0))->BundleNames();
    // Sorted because the test does not rely on the order of the list. The two names are the
    // bundles that differ between the versions; the others are already in the cache from 1.0.0.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"common", "hotdll"}));
}

TEST_F(ModesTest, RawFileLoadsCheckTheBytesAndNeedTheDecryption) {
    ASSERT_NO_FATAL_FAILURE(HostWithEverything());
    // A cached file damaged after it was checked in (same size, other bytes) is refused.
    const auto common = pkg->ActiveManifest()->FindBundle("common");
    auto path = cacheDir() / common->FilePath();
    auto s = ReadFile(path);
    // Flips a bit of the last byte, which keeps the size the same, so the content itself has to be
    // checked.
    s[s.size() - 1] ^= 1;
    WriteFile(path, s);
    ExpectAssetError([&] { pkg->ReadRawFile("Common/base.txt"); }, "is damaged", "a damaged cached file");
    EXPECT_THROW(pkg->ReadRawFile("Assets/Nope.txt"), Assets::AssetError);

    // Without a decryption service, scrambled bundles cannot be read.
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    // Cleared before InitHost, so that the new run's package is set up without the service.
    decryption = nullptr;
    pkg = InitHost(server->url());
    ExpectAssetError([&] { pkg->ReadRawFile("Assets/UI/main.json"); }, "no decryption service",
                     "a scrambled bundle");
    // This bundle is not scrambled, so it loads without the service: what is refused is the
    // scrambled bundle, not reading as such.
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
}

TEST_F(ModesTest, EachBundleIsCheckedWholeOncePerRunAndAgainOnceItsFileChanged) {
    ASSERT_NO_FATAL_FAILURE(HostWithEverything());
    // One bundle of each scrambling; a later load of the same or another asset of a bundle reads
    // only that asset's bytes.
    struct Case {
        const char* bundle;
        std::vector<const char*> locations;
    };
    const Case cases[] = {
        {"common", {"Common/base.txt", "Common/base.txt"}},
        {"ui/main", {"Assets/UI/atlas.bin", "Assets/UI/main.json", "Assets/UI/atlas.bin"}},
        {"hotdll", {"Assets/ABHotDlls/GameApp.dll.bytes", "Assets/ABHotDlls/GameApp.dll.bytes"}}};
    // Starts from the present count, as the set-up may already have read bundles whole.
    size_t whole = pkg->WholeBundleReads();
    for (const auto& c : cases) {
        for (const char* location : c.locations) {
            auto raw = pkg->ReadRawFile(location);
            EXPECT_EQ(raw.GetRawFileText(), Asset(location)) << location;
            EXPECT_EQ(fs::path(raw.GetRawFilePath()),
                      cacheDir() / pkg->ActiveManifest()->FindBundle(c.bundle)->FilePath());
        }
        // However many loads a bundle had, the count rises by exactly one. For ui/main, three
        // loads of two assets add 1, not 3.
        EXPECT_EQ(pkg->WholeBundleReads(), ++whole) << c.bundle;
    }

    // A file damaged after its check is checked whole again and leaves the cache: rewritten (a new
    // modification time), and changed in place under its old time, which only the asset's own
    // digest can tell.
    const fs::path ui = cacheDir() / pkg->ActiveManifest()->FindBundle("ui/main")->FilePath();
    for (bool keepTime : {false, true}) {
        SCOPED_TRACE(keepTime ? "in place" : "rewritten");
        // This load makes sure the bundle has been checked in this run, so the damage below comes
        // after a check that passed.
        ASSERT_EQ(RawText(pkg, "Assets/UI/atlas.bin"), Asset("Assets/UI/atlas.bin"));
        const auto time = fs::last_write_time(ui);
        auto bytes = ReadFile(ui);
        bytes[bytes.size() - 100] ^= 1;  // inside atlas.bin, the last asset
        WriteFile(ui, bytes);
        // Has to follow the write, which sets a new time. With the old time back and the size
        // unchanged, the file looks the same as when it was checked.
        if (keepTime) fs::last_write_time(ui, time);
        ExpectAssetError([&] { pkg->ReadRawFile("Assets/UI/atlas.bin"); }, "is damaged", "a damaged bundle");
        EXPECT_FALSE(fs::exists(ui));
        // The refused file was deleted, so it is fetched again; the second round needs an intact
        // bundle to start from.
        ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 0))->Succeeded());
    }
}

// A table longer than the first read of a bundle is read whole; its first and last assets load,
// from bundles of each scrambling that has a table to read through the decryption service.
TEST_F(ModesTest, ABundleWhoseTableIsLongerThanTheFirstReadStillLoads) {
    // Must be set before Build. 77 KiB over 350 assets is roughly 225 bytes of table for each.
    pack.longNamedAssets = 350;  // about 77 KiB of table in each bundle
    pack.Build("1.0.0");
    auto& server = Keep<ResServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 0))->Succeeded());
    for (const char* folder : {"Assets/ABHotDlls/", "Assets/UI/"}) {
        SCOPED_TRACE(folder);
        const size_t whole = pkg->WholeBundleReads();
        // Indexes 0 and 349, the two ends of the added assets; a table cut short would lose
        // entries.
        for (size_t i : {size_t{0}, pack.longNamedAssets - 1}) {
            auto location = PackFixture::LongNamedAsset(folder, i);
            EXPECT_EQ(RawText(pkg, location), "asset " + std::to_string(i));
        }
        EXPECT_EQ(pkg->WholeBundleReads(), whole + 1);
    }
    EXPECT_EQ(RawText(pkg, "Assets/ABHotDlls/GameApp.dll.bytes"),
              Asset("Assets/ABHotDlls/GameApp.dll.bytes"));
}

TEST_F(ModesTest, ACleanUpWithNothingToRemoveEndsInItsCallAndOneWithSomethingRemovesIt) {
    ASSERT_NO_FATAL_FAILURE(HostWithEverything());
    ASSERT_TRUE(Await(pkg->RemoveUnusedCacheFiles())->Succeeded());
    // UnusedCheck may be null, so it is tested before Settled is called on it.
    auto settled = [&] { return pkg->UnusedCheck() && pkg->UnusedCheck()->Settled(); };

    // Taken into use again: the check ahead finds nothing to remove.
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    // The clean-up can end within its own call only if this check has finished, so the test waits
    // for it first.
    ASSERT_TRUE(RunFrames(settled, 10));
    auto quick = pkg->RemoveUnusedCacheFiles();
    // No frame has run since the call, so the operation was already done when it was returned.
    EXPECT_TRUE(quick->isDone());
    EXPECT_TRUE(quick->Succeeded()) << quick->Error();

    // Another version's bundles, downloaded after the check: the clean-up still removes them.
    pack.Build("2.0.0");
    auto prep = Await(pkg->PrepareContent("2.0.0", 5));
    ASSERT_TRUE(prep->Succeeded()) << prep->Error();
    ASSERT_TRUE(Download(prep->CreateDownloaderForAll(10, 0))->Succeeded());
    // The hotdll bundle differs between the versions, so this file belongs to 2.0.0 alone.
    const auto stray = cacheDir() / prep->Manifest()->FindBundle("hotdll")->FilePath();
    ASSERT_TRUE(fs::exists(stray));
    // 1.0.0 is still the active version, so the bundles of 2.0.0 are unused. The earlier finding
    // of "nothing to remove" is out of date and must not be relied on.
    auto slow = Await(pkg->RemoveUnusedCacheFiles());
    EXPECT_TRUE(slow->Succeeded()) << slow->Error();
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_GE(slow->RemovedFiles(), 1u);
    // The text names 1.0.0, which shows that the clean-up spared the bundles of the active
    // version.
    EXPECT_EQ(RawText(pkg, "Common/base.txt"), "base 1.0.0");
}

// Adds nothing of its own; it exists because StartRoutine is called on a component.
class Host : public Engine::Component {};

// A whole update written as one coroutine, with a log line after each step. The package is taken
// by value, so the coroutine keeps it alive while suspended; `log` is a bare pointer and must
// outlive the routine.
Engine::Routine PatchFlow(std::shared_ptr<Assets::ResourcePackage> pkg, std::vector<std::string>* log) {
    auto v = pkg->RequestVersion(true, 10);
    co_await v;
    log->push_back("version " + v->PackageVersion());
    auto m = pkg->UpdateManifest(v->PackageVersion(), true, 10);
    co_await m;
    log->push_back(std::string("manifest ") + (m->Succeeded() ? "ok" : m->Error()));
    auto d = pkg->CreateDownloader({"mainapp", "hotfix"}, 10, 3);
    // The downloader is started explicitly before it is awaited, unlike the requests above.
    d->BeginDownload();
    co_await d;
    log->push_back(std::string("download ") + (d->Succeeded() ? "ok" : d->Error()));
    auto c = pkg->RemoveUnusedCacheFiles();
    co_await c;
    log->push_back("clean-up done");
}

TEST_F(ModesTest, RoutinesAwaitTheOperations) {
    pack.Build("1.0.0");
    auto& server = Keep<ResServer>(pack.server);
    auto pkg = InitHost(server.url());
    std::vector<std::string> log;
    auto* host = Engine::SceneObject::Create("patch")->AddComponent<Host>();
    auto r = host->StartRoutine(PatchFlow(pkg, &log));
    ASSERT_TRUE(RunFrames([&] { return r.IsFinished(); }, 30));
    EXPECT_EQ(log,
              (std::vector<std::string>{"version 1.0.0", "manifest ok", "download ok", "clean-up done"}));
}

// An operation that finishes in its first update, after using up a known amount of real time, and
// records when its turn came.
class SleepyOp : public Assets::AssetOperation {
  public:
    SleepyOp(int id, std::vector<int>* order) : id_(id), order_(order) {}

  private:
    void OnUpdate() override {
        // Really blocks the thread, because the time slice is measured in real time and not by the
        // step passed to the runtime.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        order_->push_back(id_);
        Succeed();
    }
    int id_;
    std::vector<int>* order_;
};

TEST_F(ModesTest, OperationSystemStopsAtItsTimeSliceAndGoesOnNextFrame) {
    // With a slice of 100 ms, the first update ends at about 60 ms and a second may start; that
    // one ends at about 120 ms, past the limit, and the rest wait for the next frame.
    AssetSystem::SetOperationSystemMaxTimeSlice(100);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) AssetSystem::StartOperation(std::make_shared<SleepyOp>(i, &order));
    Engine::Runtime::Get().Step(1.0 / 60);
    // Only one is required, since on a busy machine a single sleep can outlast the whole slice.
    EXPECT_GE(order.size(), 1u);
    EXPECT_LE(order.size(), 2u);  // a third 60 ms update would pass the 100 ms slice
    // The limit of 10 frames makes a stalled system fail the test instead of hanging it. At one
    // operation a frame, the remaining four need no more than 4 frames.
    for (int frame = 0; frame < 10 && order.size() < 5; ++frame) Engine::Runtime::Get().Step(1.0 / 60);
    // Operations cut off by the slice go on in the order they were started, with none skipped or
    // run twice.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(AssetSystem::Operations().RunningCount(), 0u);
}

}  // namespace
}  // namespace AssetTest
