// What a device does about damaged cache files, lying or slow servers, old version files and a
// nearly full disk; and that the disk work of the operations stays off the main thread.
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "AssetFixture.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/Files.h"
#include "platform/assets/PublicationRecord.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Hex.h"
#include "platform/engine/Log.h"

namespace AssetTest {
namespace {

using Assets::AssetSystem;

class RecoveryTest : public AssetFixture {
  protected:
    void SetUp() override {
        AssetFixture::SetUp();
        pack.Build("1.0.0");
    }
    Assets::PackageManifest::Bundle Bundle(const std::shared_ptr<Assets::ResourcePackage>& pkg,
                                           const std::string& name) {
        return *pkg->ActiveManifest()->FindBundle(name);
    }
};

TEST_F(RecoveryTest, DamagedCachedBundleLeavesTheCacheAndIsFetchedAgain) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    ASSERT_TRUE(Download(pkg->CreateDownloader({"mainapp"}, 10, 0))->Succeeded());
    fs::path art = cacheDir() / Bundle(pkg, "art").FilePath();
    // Same size, one byte changed: the size check of the cache cannot see it.
    auto bytes = ReadFile(art);
    bytes[bytes.size() / 3] ^= 0x40;
    WriteFile(art, bytes);

    std::vector<std::string> errors;
    Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler listen(
        [&](const std::string& text, const std::string&, Engine::LogType t) {
            if (t == Engine::LogType::Error) errors.push_back(text);
        });
    Engine::Log::messageReceived().Add(listen);
    EXPECT_THROW(pkg->ReadRawFile("Assets/Art/big.bin"), Assets::AssetError);
    Engine::Log::messageReceived().Remove(listen);
    EXPECT_FALSE(fs::exists(art));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("is damaged"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("removed from the cache"), std::string::npos) << errors[0];

    int before = server.Count("/bundles/art_");
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 10, 0));
    EXPECT_EQ(d->BundleNames(), std::vector<std::string>{"art"});
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    EXPECT_EQ(server.Count("/bundles/art_"), before + 1);
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
}

TEST_F(RecoveryTest, ShortCachedBundlesCountAsMissingAndAreReplaced) {
    // After a power loss a cached file may be short. Its name is taken, so a small bundle cannot be
    // linked in as an unnamed file: its temporary file replaces it, as a large bundle's always does.
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 0))->Succeeded());
    for (const char* name : {"common", "art"}) {
        fs::path file = cacheDir() / Bundle(pkg, name).FilePath();
        auto bytes = ReadFile(file);
        WriteFile(file, bytes.substr(0, bytes.size() / 2));
    }
    auto d = Listed(pkg->CreateDownloaderForAll(10, 0));
    auto names = d->BundleNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"art", "common"}));
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    for (auto& [rel, sha] : Snapshot(cacheDir() / "bundles"))
        EXPECT_EQ(sha, Snapshot(pack.server / "bundles")[rel]) << rel;
    EXPECT_EQ(RawText(pkg, "Common/base.txt"), "base 1.0.0");
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
    EXPECT_TRUE(Snapshot(cacheDir() / "temp").empty());
}

TEST_F(RecoveryTest, ManifestLargerThanItsVersionFileSaysIsCutOffAtThatSize) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    pack.Build("2.0.0");
    auto offered = Assets::VersionFile::ParseBody(
        Assets::SignedFile::Open(Assets::SignedFile::Kind::Version,
                                 Assets::Files::ReadBytes(pack.server / "DefaultPackage.version"),
                                 *Assets::Ed25519::ParsePublicKey(TestPublicKey()), "v"),
        "v");
    server.Add({.match = "/DefaultPackage_2.0.0.manifest", .body = std::string(8 << 20, 'm')});
    EXPECT_EQ(Update(pkg), "");
    ASSERT_TRUE(offered.manifest3);  // the form this build fetches
    EXPECT_NE(lastError.find("larger than " + std::to_string(offered.manifest3->size) + " bytes"),
              std::string::npos)
        << lastError;
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
}

TEST_F(RecoveryTest, OlderPublicationIsRefusedAndARollbackIsANewPublication) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto first = ReadFile(pack.server / "DefaultPackage.version");
    pack.Build("2.0.0");
    ASSERT_EQ(Update(pkg), "2.0.0") << lastError;
    int published = std::stoi(ReadFile(cacheDir() / "publication"));
    auto second = ReadFile(pack.server / "DefaultPackage.version");

    // The old, validly signed version file served again (a stale mirror, or on purpose).
    WriteFile(pack.server / "DefaultPackage.version", first);
    auto v = Await(pkg->RequestVersion(true, 5));
    EXPECT_FALSE(v->Succeeded());
    EXPECT_NE(v->Error().find("publication " + std::to_string(published - 1) + ", older than publication " +
                              std::to_string(published)),
              std::string::npos)
        << v->Error();
    EXPECT_EQ(pkg->ActiveVersion(), "2.0.0");
    // It is still refused after a restart.
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    pkg = InitHost(server.url());
    EXPECT_FALSE(Await(pkg->RequestVersion(true, 5))->Succeeded());

    // Publishing the old content anew moves the device back on purpose.
    WriteFile(pack.server / "DefaultPackage.version", second);
    pack.Build("1.0.0");
    EXPECT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(std::stoi(ReadFile(cacheDir() / "publication")), published + 1);
}

// A version published again with other content (respack --force, which launcher-pack uses to pack
// again into the same output): a device that holds that version's manifest, from the root or built
// in, takes the new one, also after a restart, and a cache written before the mark keeps its manifest.
TEST_F(RecoveryTest, AVersionPublishedAgainWithOtherContentReachesDevicesThatHoldIt) {
    auto& server = Keep<FaultServer>(pack.server);
    pack.Build("1.0.0", std::vector<std::string>{}, true);  // also built in, as on a first launch
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(4, 0))->Succeeded());
    const auto old = pkg->ActiveManifest()->FindBundle("common")->sha256;

    for (const char* again : {"-again", "-and-again"}) {
        SCOPED_TRACE(again);
        pack.republish = again;
        pack.Build("1.0.0");
        const auto root = RootManifest(pack.server, "1.0.0");  // the bundle's view lives as long as it
        const auto published = *root->FindBundle("common");
        ASSERT_NE(published.sha256, old);
        // The look-ahead of a restart, and the request of a running package.
        AssetSystem::Shutdown();
        AssetSystem::Initialize();
        pkg = InitHost(server.url());
        ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
        EXPECT_EQ(pkg->ActiveManifest()->FindBundle("common")->sha256, published.sha256);
        auto d = Download(pkg->CreateDownloaderForAll(4, 0));
        ASSERT_TRUE(d->Succeeded()) << d->Error();
        EXPECT_EQ(ReadFile(cacheDir() / published.FilePath()), ReadFile(pack.server / published.FilePath()));
    }
    // The same publication again costs no manifest fetch.
    auto hits = server.hits().size();
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    for (size_t i = hits; i < server.hits().size(); ++i)
        EXPECT_EQ(server.hits()[i].path.find(".manifest"), std::string::npos) << server.hits()[i].path;

    // A cache from before the mark: its manifest is kept as it was.
    Assets::CacheStore cache(cacheDir(), "DefaultPackage");
    fs::remove(cache.ManifestMarkPath("1.0.0"));
    pack.republish = "-unseen";
    pack.Build("1.0.0");
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_NE(pkg->ActiveManifest()->FindBundle("common")->sha256,
              RootManifest(pack.server, "1.0.0")->FindBundle("common")->sha256);
}

TEST_F(RecoveryTest, VersionFileOfTheFormerFormatIsStillRead) {
    auto& server = Keep<FaultServer>(pack.server);
    // As respack wrote them before publication numbers: format 1, no "publication".
    auto v = Assets::VersionFile::ParseBody(
        Assets::SignedFile::Open(Assets::SignedFile::Kind::Version,
                                 Assets::Files::ReadBytes(pack.server / "DefaultPackage.version"),
                                 *Assets::Ed25519::ParsePublicKey(TestPublicKey()), "v"),
        "v");
    std::string body =
        "{\"format\": 1, \"package\": \"DefaultPackage\", \"version\": \"1.0.0\", "
        "\"manifest\": \"DefaultPackage_1.0.0.manifest\", \"manifestSize\": " +
        std::to_string(v.manifestSize) + ", \"manifestSha256\": \"" + Engine::Hex::Encode(v.manifestSha256) +
        "\"}";
    auto sealed = Assets::SignedFile::Seal(Assets::SignedFile::Kind::Version,
                                           std::vector<uint8_t>(body.begin(), body.end()), TestPrivateKey());
    WriteFile(pack.server / "DefaultPackage.version", std::string(sealed.begin(), sealed.end()));
    auto pkg = InitHost(server.url());
    EXPECT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(Assets::VersionFile::ParseBody(std::vector<uint8_t>(body.begin(), body.end()), "v").publication,
              0u);
}

TEST_F(RecoveryTest, TricklingServerCountsAsStalledAndIsTriedAgain) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url(), nullptr, "DefaultPackage", [](Assets::HostModeOptions& o) {
        o.downloadMinimumBytesPerSecond = 1000;
        o.downloadRateWindowSeconds = 1;
    });
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    // A byte every 20 ms: never silent for the 30 s time-out, and far too slow to ever finish.
    server.Add({.match = "/bundles/art_", .trickleMs = 20});
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 4, 1, 30));
    Download(d);
    EXPECT_FALSE(d->Succeeded());
    EXPECT_NE(d->Error().find("stalled"), std::string::npos) << d->Error();
    EXPECT_NE(d->Error().find("below the minimum of 1000 bytes/s"), std::string::npos) << d->Error();
    EXPECT_EQ(server.Count("/bundles/art_"), 2);  // the try and the one further try
}

TEST_F(RecoveryTest, ErrorCallbackFiresOnceForEachFileThatFails) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    server.Add({.match = "/bundles/", .status = 404});
    // Every file runs at once and fails each of its two tries.
    auto d = Listed(pkg->CreateDownloaderForAll(64, 1));
    ASSERT_GT(d->TotalDownloadCount(), 2);
    std::vector<std::string> failed;
    d->onDownloadError = [&](const std::string& file, const std::string& error) {
        failed.push_back(file);
        EXPECT_NE(error.find("HTTP 404"), std::string::npos) << error;
        EXPECT_NE(error.find("(2 tries)"), std::string::npos) << error;
    };
    Download(d);
    EXPECT_FALSE(d->Succeeded());
    auto expected = d->BundleNames();
    std::sort(expected.begin(), expected.end());
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, expected);
}

// The two ways a publication number is taken (a helper thread's save, and a number staged ahead
// and committed later by the main thread) at the same time, from two threads: the record, as a
// third thread watches it, only ever goes up, and ends at the highest number.
TEST_F(RecoveryTest, TwoThreadsAcceptingPublicationsAtOnceNeverLowerTheRecord) {
    Assets::CacheStore cache(cacheDir(), "DefaultPackage");
    Assets::PublicationRecord publications(cache);
    constexpr uint64_t kLast = 300;
    std::atomic<int> writers{2};
    std::atomic<bool> lowered{false};
    std::thread watcher([&] {
        uint64_t seen = 0;
        while (writers.load() > 0) {
            uint64_t now = cache.LoadHighestPublication();
            if (now < seen) lowered = true;
            seen = std::max(seen, now);
        }
    });
    std::thread saver([&] {
        for (uint64_t n = 1; n <= kLast; n += 2) publications.Save(n);
        --writers;
    });
    std::thread stager([&] {
        for (uint64_t n = 2; n <= kLast; n += 2) {
            auto staged = publications.Stage(n);
            std::this_thread::yield();  // the commit comes later, as from the main thread
            publications.Accept(n, staged);
        }
        --writers;
    });
    saver.join();
    stager.join();
    watcher.join();
    EXPECT_FALSE(lowered);
    EXPECT_EQ(cache.LoadHighestPublication(), kLast);
    EXPECT_EQ(publications.Highest(), kLast);
    // No staged record is left behind.
    for (auto& e : fs::directory_iterator(cacheDir()))
        EXPECT_TRUE(e.path().filename() == "publication") << e.path();
}

TEST_F(RecoveryTest, DiskWorkOfTheOperationsRefusesTheMainThread) {
    Engine::Runtime::Get().Step(1.0 / 60);  // this thread runs the frames
    Assets::CacheStore cache(cacheDir(), "DefaultPackage");
    EXPECT_THROW(cache.SaveActiveVersion("1.0.0"), Assets::AssetError);
    EXPECT_THROW(cache.ListFiles("bundles"), Assets::AssetError);
    Assets::PublicationRecord publications(cache);
    EXPECT_THROW(publications.Save(3), Assets::AssetError);
    std::thread([&] {
        cache.SaveActiveVersion("1.0.0");
        publications.Save(3);
        publications.Save(2);  // never lowered
        EXPECT_EQ(cache.ListFiles("bundles").size(), 0u);
    }).join();
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
    EXPECT_EQ(cache.LoadHighestPublication(), 3u);

    // So the operations that write them hand that work to helper threads: the manifest update
    // saves the active version, and a downloader lists the cache, without the frame doing it.
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    fs::remove(cacheDir() / "active.version");
    fs::remove(cacheDir() / "publication");
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
    auto d = pkg->CreateDownloader({"mainapp"}, 10, 0);
    EXPECT_FALSE(d->IsListed());  // listed in the background, handed over in a later frame
    EXPECT_EQ(Listed(d)->TotalDownloadCount(), 3);
}

TEST(DownloadWorkerTest, HashingThreadsFollowTheCoresTheProcessMayUse) {
    cpu_set_t saved, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(saved), &saved), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    unsigned pinned = Assets::DownloadWorker::UsableCores();
    ::sched_setaffinity(0, sizeof(saved), &saved);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(Assets::DownloadWorker::UsableCores(), static_cast<unsigned>(CPU_COUNT(&saved)));
}

TEST(FreeSpaceTest, CountsTheBlocksFilesTake) {
    auto task = [](uint64_t size, uint64_t partial) {
        Assets::DownloadWorker::FileTask t;
        t.size = size;
        t.partial = partial;
        return t;
    };
    struct Case {
        std::vector<Assets::DownloadWorker::FileTask> tasks;
        uint64_t need;
    } cases[] = {
        {{task(1, 0)}, 4096},
        {{task(4096, 0), task(4097, 0)}, 4096 + 8192},
        {{task(10000, 5000)}, 12288 - 8192},  // the partial file holds two of its three blocks
        {{task(10000, 9000)}, 0},
        {{task(0, 0), task(100, 100)}, 0},
        {std::vector<Assets::DownloadWorker::FileTask>(1000, task(10, 0)), 1000 * 4096},
    };
    for (auto& c : cases) EXPECT_EQ(Assets::DownloaderOperation::SpaceNeeded(c.tasks, 4096), c.need);
}

// A bundle that travels as its frame or a delta is built beside its partial file: both count.
TEST(FreeSpaceTest, CountsTheBundleBuiltBesideItsTransferForm) {
    Assets::PackageManifest::Draft m;
    m.format = 3;
    m.package = "DefaultPackage";
    m.version = "2";
    m.bundles.push_back(
        {.name = "art", .size = 10000, .compressed = {{3000, {}}}, .deltas = {{{1}, 9000, 500, {}}}});
    auto source = std::make_shared<Assets::DownloadWorker::FileTask::Source>();
    source->manifest =
        std::make_shared<const Assets::PackageManifest>(Assets::PackageManifest::FromDraft(m, "m"));
    auto task = [&](Assets::FileTask::Form form, uint64_t partial) {
        Assets::DownloadWorker::FileTask t;
        t.source = source;
        t.form = form;
        t.size = t.TransferSize(form);
        t.partial = partial;
        return t;
    };
    using Form = Assets::FileTask::Form;
    struct Case {
        Form form;
        uint64_t partial, need;
    } cases[] = {
        {Form::Plain, 0, 12288},
        {Form::Compressed, 0, 4096 + 12288},
        {Form::Compressed, 3000, 12288},  // the frame is all there: only the bundle is to be written
        {Form::Delta, 0, 4096 + 12288},
    };
    for (auto& c : cases)
        EXPECT_EQ(Assets::DownloaderOperation::SpaceNeeded({task(c.form, c.partial)}, 4096), c.need)
            << static_cast<int>(c.form) << " " << c.partial;
}

// A patch of many small files on a small file system: it fits in bytes but not in blocks.
class SmallFilesDiskTest : public AssetFixture {
  protected:
    void SetUp() override {
        AssetFixture::SetUp();
        fs::path dir = tmp / "small";
        fs::create_directories(dir / "assets");
        std::string bundles;
        for (int i = 0; i < 150; ++i) {
            WriteFile(dir / "assets" / ("f" + std::to_string(i)), RandomBytes(2000, i));
            bundles += std::string(i ? "," : "") + "{\"name\": \"b" + std::to_string(i) +
                       "\", \"tags\": [\"mainapp\"], \"assets\": [\"f" + std::to_string(i) + "\"]}";
        }
        WriteFile(
            dir / "pack.json",
            "{\"package\": \"DefaultPackage\", \"version\": \"1\", \"assets\": \"assets\", \"bundles\": [" +
                bundles + "]}");
        Assets::PackBuilder::Options o;
        o.description = dir / "pack.json";
        o.privateKeyPem = TestPrivateKey();
        o.serverRoot = root = dir / "root";
        Assets::PackBuilder::Build(o);
        if (!MountSmallCache()) GTEST_SKIP() << "cannot mount a small file system here";
    }
    fs::path root;
};

TEST_F(SmallFilesDiskTest, PatchThatFitsInBytesButNotInBlocksFailsBeforeTheDownload) {
    auto& server = Keep<FaultServer>(root);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1") << lastError;
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 10, 0));
    ASSERT_EQ(d->TotalDownloadCount(), 150);
    EXPECT_LT(d->TotalDownloadBytes(), 400 * 1024);  // 300 KiB in bytes; 600 KiB in 4 KiB blocks
    Download(d);
    EXPECT_FALSE(d->Succeeded());
    EXPECT_NE(d->Error().find("not enough free disk space"), std::string::npos) << d->Error();
    EXPECT_EQ(server.Count("/bundles/"), 0);
}

}  // namespace
}  // namespace AssetTest
