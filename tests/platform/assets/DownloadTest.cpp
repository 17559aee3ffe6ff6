// Downloads against real HTTP servers: resserver and nginx, both started by the test on free
// loopback ports.
#include <set>
#include <sstream>

#include "AssetFixture.h"
#include "platform/engine/Hex.h"
#include "platform/engine/Sha256.h"

namespace AssetTest {
namespace {

using Assets::AssetSystem;

struct Server {
    virtual ~Server() = default;
    virtual std::string url() const = 0;
    virtual std::string log() const = 0;
};
struct ResServerBox : Server {
    explicit ResServerBox(const fs::path& root) : s(root) {}
    std::string url() const override { return s.url(); }
    std::string log() const override { return s.log(); }
    ResServer s;
};
struct NginxBox : Server {
    explicit NginxBox(const fs::path& root) : s(root) {}
    std::string url() const override { return s.url(); }
    std::string log() const override { return s.accessLog(); }
    Nginx s;
};

class DownloadTest : public AssetFixture, public ::testing::WithParamInterface<std::string> {
  protected:
    Server* Start() {
        if (GetParam() == "nginx") return &Keep<NginxBox>(pack.server);
        return &Keep<ResServerBox>(pack.server);
    }
    const std::vector<std::string> base{"mainapp", "hotfix"};
};

TEST_P(DownloadTest, FullDownloadThenNothingLeftTagsAndNewVersion) {
    pack.Build("1.0.0");
    auto server = Start();
    auto pkg = InitHost(server->url());
    EXPECT_EQ(pkg->ActiveVersion(), "");
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");

    // The base tags take every bundle but the DLC; the untagged common bundle comes along.
    auto d = Listed(pkg->CreateDownloader(base, 10, 3));
    auto names = d->BundleNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"art", "common", "hotdll", "ui/main"}));
    int64_t expected = 0;
    for (const auto& b : pkg->ActiveManifest()->bundles())
        if (b.name != "dlc/pack1") expected += static_cast<int64_t>(b.size);
    EXPECT_EQ(d->TotalDownloadBytes(), expected);
    // The count a game asks for now, on its own thread, agrees with the downloader's listing.
    EXPECT_EQ(pkg->CountMissingNow(base).files, d->TotalDownloadCount());
    EXPECT_EQ(pkg->CountMissingNow(base).bytes, expected);
    std::vector<std::array<int64_t, 4>> reports;
    d->onDownloadProgress = [&](int tc, int cc, int64_t tb, int64_t cb) {
        reports.push_back({tc, cc, tb, cb});
    };
    int errors = 0;
    d->onDownloadError = [&](const std::string&, const std::string&) { ++errors; };
    Download(d);
    ASSERT_TRUE(d->Succeeded()) << d->Error();
    EXPECT_EQ(errors, 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::array<int64_t, 4>{4, 4, expected, expected}));
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i][3], reports[i - 1][3]);

    // Every cached file is byte for byte the server's, and the assets read back through both
    // scramblings of the decryption seam.
    for (auto& [rel, sha] : Snapshot(cacheDir() / "bundles"))
        EXPECT_EQ(sha, Snapshot(pack.server / "bundles")[rel]) << rel;
    EXPECT_EQ(RawText(pkg, "Assets/ABHotDlls/GameApp.dll.bytes"),
              Asset("Assets/ABHotDlls/GameApp.dll.bytes"));
    EXPECT_EQ(RawText(pkg, "Assets/UI/main.json"), Asset("Assets/UI/main.json"));
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
    EXPECT_EQ(decryption->streamCalls, std::vector<std::string>{"hotdll"});
    EXPECT_EQ(decryption->offsetCalls, std::vector<std::string>{"ui/main"});
    EXPECT_THROW(pkg->ReadRawFile("Dlc/pack1/level.bin"), Assets::AssetError);

    // Nothing left for the base tags; the DLC tag needs its one bundle.
    EXPECT_EQ(Listed(pkg->CreateDownloader(base, 10, 3))->TotalDownloadCount(), 0);
    EXPECT_EQ(pkg->CountMissingNow(base).files, 0);
    auto dlc = Listed(pkg->CreateDownloader({"pack1"}, 10, 3));
    EXPECT_EQ(dlc->BundleNames(), std::vector<std::string>{"dlc/pack1"});
    EXPECT_EQ(pkg->CountMissingNow({"pack1"}).files, 1);
    EXPECT_EQ(pkg->CountMissingNow({"pack1"}).bytes, dlc->TotalDownloadBytes());
    ASSERT_TRUE(Download(dlc)->Succeeded()) << dlc->Error();
    EXPECT_EQ(pkg->CountMissingNow({"pack1"}).files, 0);
    EXPECT_EQ(RawText(pkg, "Dlc/pack1/level.bin"), Asset("Dlc/pack1/level.bin"));

    // Version 2, published while the device is off, changes the hot code and the common text only.
    auto v1 = Snapshot(cacheDir());
    pack.Build("2.0.0");

    // A new process finds the active version in its cache, with nothing to download.
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    pkg = InitHost(server->url());
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    EXPECT_EQ(Listed(pkg->CreateDownloaderForAll(10, 3))->TotalDownloadCount(), 0);

    // Updating to it: two downloads, then the clean-up removes version 1's copies of those two and
    // its manifest with the manifest's mark, and nothing else.
    ASSERT_EQ(Update(pkg), "2.0.0") << lastError;
    auto d2 = Listed(pkg->CreateDownloaderForAll(10, 3));
    names = d2->BundleNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"common", "hotdll"}));
    ASSERT_TRUE(Download(d2)->Succeeded()) << d2->Error();
    auto clean = Await(pkg->RemoveUnusedCacheFiles());
    ASSERT_TRUE(clean->Succeeded()) << clean->Error();
    EXPECT_EQ(clean->RemovedFiles(), 4u);
    auto v2 = Snapshot(cacheDir());
    for (const auto& b : pkg->ActiveManifest()->bundles()) EXPECT_TRUE(v2.count(b.FilePath())) << b.name;
    EXPECT_TRUE(v2.count("manifests/DefaultPackage_2.0.0.manifest"));
    EXPECT_TRUE(v2.count("manifests/DefaultPackage_2.0.0.manifest.published"));
    EXPECT_FALSE(v2.count("manifests/DefaultPackage_1.0.0.manifest"));
    // bundles, manifest and its mark, active.version, publication, lock
    EXPECT_EQ(v2.size(), pkg->ActiveManifest()->bundles().size() + 5);
    EXPECT_TRUE(v2.count("lock"));
    EXPECT_EQ(RawText(pkg, "Common/base.txt"), "base 2.0.0");
    EXPECT_GT(v1.size(), 0u);

    // nginx logs the connection of each request: they were kept and reused.
    if (GetParam() == "nginx") {
        std::vector<std::string> connection;
        std::istringstream lines(server->log());
        for (std::string line; std::getline(lines, line);)
            connection.push_back(line.substr(line.rfind("c=")));
        ASSERT_EQ(connection.size(), 11u);  // 2 x (version, manifest), 4 + 1 + 2 bundles
        // The first process: version file and manifest on one connection, the four bundles on at
        // most four (one per transfer at a time), and the DLC bundle on one of those again.
        EXPECT_EQ(connection[0], connection[1]) << server->log();
        EXPECT_LE(std::set<std::string>(connection.begin(), connection.begin() + 7).size(), 4u)
            << server->log();
    }
}

TEST_P(DownloadTest, ResumesFromAPartialFileWithARangeRequest) {
    pack.artBytes = 2 << 20;
    pack.Build("1.0.0");
    auto server = Start();
    auto pkg = InitHost(server->url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    const auto art = pkg->ActiveManifest()->FindBundle("art");
    ASSERT_TRUE(art);
    // What an earlier, interrupted run left: the first 700001 bytes of the right file...
    auto whole = ReadFile(pack.server / art->FilePath());
    Assets::CacheStore cache(cacheDir(), "DefaultPackage");
    WriteFile(cache.TempPath(*art), whole.substr(0, 700001));
    // ...and a partial file of another version of the same bundle, which must not be used.
    WriteFile(cacheDir() / "temp" / ("art_" + std::string(64, 'a') + ".part"), "stale");

    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 10, 0));
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    EXPECT_EQ(ReadFile(cache.BundlePath(*art)), whole);
    EXPECT_FALSE(fs::exists(cache.TempPath(*art)));
    EXPECT_NE(server->log().find("bytes=700001-"), std::string::npos) << server->log();
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadTest, ::testing::Values("resserver", "nginx"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace AssetTest
