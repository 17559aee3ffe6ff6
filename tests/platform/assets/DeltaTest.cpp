// Updates that fetch a delta against the version of a bundle the cache holds, and what happens
// when the delta cannot be used: its bytes or its result wrong, it is not on the server, its base
// damaged or gone. Each such delta is fetched whole instead, in the same download, once.
#include "AssetFixture.h"
#include "platform/assets/Files.h"

namespace AssetTest {
namespace {

struct DeltaCase {
    std::string name;
    size_t artBytes;  // 300 KiB: built in memory; 3 MiB: built into a file beside the partial one
    // What goes wrong: when the update is published (the delta gives other bytes than the
    // manifest says), before the listing, or between the listing and the download.
    bool spoilResult;
    std::function<void(FaultServer&, const fs::path& server, const fs::path& cachedBase)> beforeListing;
    std::function<void(const fs::path& cachedBase)> afterListing;
    bool fallsBack;
    int deltaRequests = 1;  // a cut or stalled delta is tried again (and resumed) like any file
};

void PrintTo(const DeltaCase& c, std::ostream* os) {
    *os << c.name;
}

class DeltaTest : public AssetFixture, public ::testing::WithParamInterface<DeltaCase> {
  protected:
    // Version 1 of a pack whose art is compressible and changes a little with each version, with
    // its frames published, installed; the package is returned.
    std::shared_ptr<Assets::ResourcePackage> Install(FaultServer*& server, size_t artBytes) {
        pack.compressibleArt = true;
        pack.artVaries = true;
        pack.artBytes = artBytes;
        pack.Build("1.0.0");
        server = &Keep<FaultServer>(pack.server);
        auto pkg = InitHost(server->url());
        EXPECT_EQ(Update(pkg), "1.0.0") << lastError;
        auto d = Download(pkg->CreateDownloaderForAll(4, 0));
        EXPECT_TRUE(d->Succeeded()) << d->Error();
        return pkg;
    }
    int ArtHits(FaultServer& s, const std::string& prefix) {
        int n = 0;
        for (auto& h : s.hits()) n += h.path.rfind(prefix + "art_", 0) == 0;
        return n;
    }
};

TEST_P(DeltaTest, UpdatesFromTheCachedVersionOrFallsBackToTheWholeBundleOnce) {
    const auto& c = GetParam();
    FaultServer* server = nullptr;
    auto pkg = Install(server, c.artBytes);
    auto v1 = RootManifest(pack.server, "1.0.0");
    const fs::path base = cacheDir() / v1->FindBundle("art")->FilePath();
    ASSERT_TRUE(fs::exists(base));
    pack.Build("2.0.0", {}, false, {"1.0.0"});
    if (c.spoilResult) SpoilDeltaResult(pack.server, "2.0.0", "art");
    auto v2 = RootManifest(pack.server, "2.0.0");
    const auto art = *v2->FindBundle("art");
    const uint32_t artIndex = v2->FindAsset("Assets/Art/big.bin")->bundle;
    ASSERT_EQ(v2->deltasOf(artIndex).size(), 1u);
    ASSERT_TRUE(art.compressed);
    ASSERT_EQ(Update(pkg), "2.0.0") << lastError;
    if (c.beforeListing) c.beforeListing(*server, pack.server, base);
    auto hitsBefore = server->hits().size();

    auto d = Listed(pkg->CreateDownloaderForAll(4, 1, 2));
    const auto delta = v2->deltasOf(artIndex)[0];
    // What travels: the delta instead of the art, the rest whole (in their frames where they have one).
    int64_t listed = 0;
    for (uint32_t i = 0; i < v2->bundles().size(); ++i) {
        const auto b = v2->bundles()[i];
        if (b.sha256 == v1->FindBundle(b.name)->sha256) continue;
        auto deltas = v2->deltasOf(i);
        listed += static_cast<int64_t>(deltas.empty() ? b.transferSize : deltas[0].size);
    }
    EXPECT_EQ(d->TotalDownloadBytes(), listed);
    // A game's count of what is missing agrees, in the same forms.
    EXPECT_EQ(pkg->CountMissingNow({"mainapp", "hotfix", "pack1"}).bytes, listed);
    if (c.afterListing) c.afterListing(base);
    std::vector<std::string> warnings;
    Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler listen(
        [&](const std::string& text, const std::string&, Engine::LogType t) {
            if (t == Engine::LogType::Warning) warnings.push_back(text);
        });
    Engine::Log::messageReceived().Add(listen);
    Download(d);
    Engine::Log::messageReceived().Remove(listen);
    ASSERT_TRUE(d->Succeeded()) << d->Error();
    // Each fallback is one warning that names the bundle.
    ASSERT_EQ(warnings.size(), c.fallsBack ? 1u : 0u);
    if (c.fallsBack)
        EXPECT_EQ(warnings[0].rfind("[assets] bundle art: the delta cannot be used (", 0), 0u) << warnings[0];

    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
    EXPECT_EQ(d->FallbackCount(), c.fallsBack ? 1 : 0);
    // A fallback adds the whole file's bytes, less what of the delta never came.
    int64_t whole = c.fallsBack ? static_cast<int64_t>(art.transferSize) : 0;
    if (c.name.starts_with("DeltaNotOnTheServer")) whole -= static_cast<int64_t>(delta.size);
    EXPECT_EQ(d->TotalDownloadBytes(), listed + whole);
    EXPECT_EQ(d->CurrentDownloadBytes(), d->TotalDownloadBytes());
    std::vector<FaultServer::Hit> hits = server->hits();
    hits.erase(hits.begin(), hits.begin() + static_cast<ptrdiff_t>(hitsBefore));
    int deltaHits = 0, wholeHits = 0;
    for (auto& h : hits) {
        deltaHits += h.path.rfind("/deltas/art_", 0) == 0;
        wholeHits += h.path.rfind("/bundles/art_", 0) == 0;
    }
    EXPECT_EQ(deltaHits, c.deltaRequests);
    EXPECT_EQ(wholeHits, c.fallsBack ? 1 : 0);
    // The new version is in the cache beside the old one, which the clean-up takes; nothing is
    // left in temp/.
    EXPECT_EQ(Assets::Files::ReadBytes(cacheDir() / art.FilePath()).size(), art.size);
    EXPECT_TRUE(Snapshot(cacheDir() / "temp").empty());
    ASSERT_TRUE(Await(pkg->RemoveUnusedCacheFiles())->Succeeded());
    EXPECT_FALSE(fs::exists(base));
}

void Flip(const fs::path& p) {
    auto s = ReadFile(p);
    s[s.size() / 3] ^= 1;
    WriteFile(p, s);
}

std::vector<DeltaCase> Cases() {
    std::vector<DeltaCase> out;
    for (size_t bytes : {size_t(300) << 10, size_t(3) << 20}) {
        bool large = bytes > (1 << 20);
        auto name = [&](const char* n) { return std::string(n) + (large ? "OnDisk" : "InMemory"); };
        out.push_back({name("Delta"), bytes, false, {}, {}, false});
        out.push_back({name("CutDelta"),
                       bytes,
                       false,
                       [](FaultServer& s, auto&, auto&) {
                           s.Add({.match = "/deltas/art_", .times = 1, .cutAfter = 100});
                       },
                       {},
                       false,
                       2});
        out.push_back({name("StalledDelta"),
                       bytes,
                       false,
                       [](FaultServer& s, auto&, auto&) {
                           s.Add({.match = "/deltas/art_", .times = 1, .cutAfter = 100, .stall = true});
                       },
                       {},
                       false,
                       2});
        out.push_back(
            {name("WrongDeltaBytes"),
             bytes,
             false,
             [](FaultServer& s, auto&, auto&) { s.Add({.match = "/deltas/art_", .corrupt = true}); },
             {},
             true});
        out.push_back({name("DeltaNotOnTheServer"),
                       bytes,
                       false,
                       [](FaultServer&, const fs::path& server, auto&) {
                           auto m = RootManifest(server, "2.0.0");
                           fs::remove(server /
                                      m->deltasOf(m->FindAsset("Assets/Art/big.bin")->bundle)[0].FilePath());
                       },
                       {},
                       true});
        out.push_back({name("WrongResult"), bytes, true, {}, {}, true});
        out.push_back({name("BaseDamaged"),
                       bytes,
                       false,
                       [](FaultServer&, auto&, const fs::path& b) { Flip(b); },
                       {},
                       true});
        out.push_back({name("BaseGone"), bytes, false, {}, [](const fs::path& b) { fs::remove(b); }, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Deltas, DeltaTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A device that skipped a publication holds none of the bases the deltas start from: it fetches
// the whole bundles (their frames) and completes.
TEST_F(DeltaTest, ADeviceThatSkippedAPublicationGetsWholeBundles) {
    FaultServer* server = nullptr;
    auto pkg = Install(server, 3 << 20);
    pack.Build("2.0.0", {}, false, {"1.0.0"});
    pack.Build("3.0.0", {}, false, {"2.0.0"});
    ASSERT_EQ(Update(pkg), "3.0.0") << lastError;
    auto hitsBefore = server->hits().size();
    auto d = Listed(pkg->CreateDownloaderForAll(4, 0));
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    EXPECT_EQ(d->FallbackCount(), 0);
    auto hits = server->hits();
    int whole = 0;
    for (size_t i = hitsBefore; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].path.find("/deltas/"), std::string::npos) << hits[i].path;
        whole += hits[i].path.rfind("/bundles/art_", 0) == 0 && hits[i].path.ends_with(".zst");
    }
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
}

// The clean-up keeps a partial file of a bundle's compressed form while the bundle is still to
// come, and removes it once the bundle is in (a process killed between the two leaves it), as it
// removes a half-built bundle.
// A first launch: the application's built-in package is the version the root offers. Its manifest
// is of the older format, which knows no compressed forms, so the root's is fetched and what the
// built-in package lacks travels compressed (it went as stored, the whole art, before).
TEST_F(DeltaTest, ADeviceOnItsBuiltInVersionFetchesTheCompressedForms) {
    pack.compressibleArt = true;
    pack.Build("1.0.0", std::vector<std::string>{"hotfix"}, true);
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(pkg->ActiveVersion(), "1.0.0");
    ASSERT_LT(pkg->ActiveManifest()->format(), 3u) << "the built-in package holds the older form";
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    const auto manifest = pkg->ActiveManifest();
    EXPECT_EQ(manifest->format(), 3u);
    const auto art = *manifest->FindBundle("art");
    ASSERT_TRUE(art.compressed);
    auto d = Download(pkg->CreateDownloaderForAll(4, 0));
    ASSERT_TRUE(d->Succeeded()) << d->Error();
    int compressed = 0;
    for (auto& h : server.hits()) {
        compressed += h.path == "/" + art.CompressedFilePath();
        EXPECT_NE(h.path, "/" + art.FilePath()) << "the art travelled as stored";
    }
    EXPECT_EQ(compressed, 1);
    EXPECT_EQ(ReadFile(cacheDir() / art.FilePath()), ReadFile(pack.server / art.FilePath()));

    // The next launch finds the fetched manifest in its cache (not the built-in one) and fetches
    // neither it nor a bundle again.
    auto hits = server.hits().size();
    Assets::AssetSystem::Shutdown();
    Assets::AssetSystem::Initialize();
    pkg = InitHost(server.url());
    EXPECT_EQ(pkg->ActiveManifest()->format(), 3u);
    EXPECT_EQ(Listed(pkg->CreateDownloaderForAll(4, 0))->TotalDownloadCount(), 0);
    for (size_t i = hits; i < server.hits().size(); ++i)
        EXPECT_EQ(server.hits()[i].path, "/DefaultPackage.version") << "only the look ahead's version file";
}

TEST_F(DeltaTest, CleanUpKeepsOnlyPartialFilesThatCanStillBeResumed) {
    pack.compressibleArt = true;
    pack.Build("1.0.0");
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    const auto manifest = pkg->ActiveManifest();  // the bundle's view lives as long as its manifest
    const auto art = *manifest->FindBundle("art");
    ASSERT_TRUE(art.compressed);
    Assets::CacheStore cache(cacheDir(), "DefaultPackage");
    const fs::path part = cache.TempFileOf(art.CompressedFilePath());
    const fs::path build = cache.BuildFile(art.FilePath());
    // What a process that ended part-way leaves; the next process finds it.
    Assets::AssetSystem::Shutdown();
    WriteFile(part, ReadFile(pack.server / art.CompressedFilePath()).substr(0, 1000));
    WriteFile(build, "half");
    Assets::AssetSystem::Initialize();
    pkg = InitHost(server.url());
    ASSERT_TRUE(Await(pkg->RemoveUnusedCacheFiles())->Succeeded());
    EXPECT_TRUE(fs::exists(part));
    EXPECT_FALSE(fs::exists(build));
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(4, 0))->Succeeded());
    EXPECT_FALSE(fs::exists(part));
    WriteFile(part, ReadFile(pack.server / art.CompressedFilePath()));
    ASSERT_TRUE(Await(pkg->RemoveUnusedCacheFiles())->Succeeded());
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::exists(cacheDir() / art.FilePath()));
}

}  // namespace
}  // namespace AssetTest
