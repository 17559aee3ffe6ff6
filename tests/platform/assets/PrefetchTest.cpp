// The update work a started package fetches ahead: what the version request and the manifest
// update take from it, what they do themselves when it is late, failed or stale, and that nothing
// the device uses changes before the manifest update.
#include <algorithm>
#include <chrono>

#include "AssetFixture.h"
#include "platform/assets/HelperThreads.h"

namespace AssetTest {
namespace {

using Assets::AssetSystem;

class PrefetchTest : public AssetFixture {
  protected:
    void SetUp() override {
        AssetFixture::SetUp();
        pack.Build("1.0.0");
    }
    // Waits, with frames running, until the package's work ahead has ended.
    void Settle(const std::shared_ptr<Assets::ResourcePackage>& pkg) {
        EXPECT_TRUE(RunFrames([&] { return pkg->IsFetchAheadSettled(); }, 30))
            << "the work ahead never ended";
    }
    // The hidden files written ahead in the cache folder.
    std::vector<std::string> Hidden() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(cacheDir(), ec))
            if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PrefetchTest, AfterStartingTheVersionRequestAndManifestUpdateFinishInTheirCalls) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    Settle(pkg);
    // Fetched, checked and stored, but not in use: no active version, no publication yet.
    EXPECT_TRUE(fs::exists(cacheDir() / "manifests/DefaultPackage_1.0.0.manifest"));
    EXPECT_FALSE(fs::exists(cacheDir() / "active.version"));
    EXPECT_FALSE(fs::exists(cacheDir() / "publication"));
    EXPECT_EQ(Hidden().size(), 2u);
    EXPECT_EQ(pkg->ActiveVersion(), "");

    auto v = pkg->RequestVersion(true, 5);
    ASSERT_TRUE(v->isDone()) << "answered in the call";
    ASSERT_TRUE(v->Succeeded()) << v->Error();
    EXPECT_EQ(v->PackageVersion(), "1.0.0");
    auto m = pkg->UpdateManifest("1.0.0", true, 5);
    ASSERT_TRUE(m->isDone()) << "taken in the call";
    ASSERT_TRUE(m->Succeeded()) << m->Error();
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
    EXPECT_EQ(ReadFile(cacheDir() / "publication"), "1\n");
    EXPECT_TRUE(Hidden().empty());
    EXPECT_EQ(server.Count("DefaultPackage.version"), 1);
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest"), 1);
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 3))->Succeeded());

    // The next start offered the same version: nothing to write, nothing fetched but the version file.
    AssetSystem::Shutdown();
    AssetSystem::Initialize();
    pkg = InitHost(server.url());
    Settle(pkg);
    EXPECT_TRUE(Hidden().empty());
    EXPECT_TRUE(pkg->RequestVersion(true, 5)->Succeeded());
    auto same = pkg->UpdateManifest("1.0.0", true, 5);
    EXPECT_TRUE(same->Succeeded()) << same->Error();
    EXPECT_EQ(server.Count("DefaultPackage.version"), 2);
    EXPECT_EQ(server.Count("DefaultPackage_1.0.0.manifest"), 1);
}

TEST_F(PrefetchTest, WithoutTheStartTheFirstRequestOfTheRootIsTheVersionRequest) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url(), nullptr, "DefaultPackage",
                        [](Assets::HostModeOptions& o) { o.prefetchAtStart = false; });
    Settle(pkg);  // with work started ahead, this waits for its requests
    EXPECT_EQ(server.Count("DefaultPackage"), 0) << "asked the resource root before the version request";
    EXPECT_TRUE(Hidden().empty());
    auto v = Await(pkg->RequestVersion(true, 5));
    ASSERT_TRUE(v->Succeeded()) << v->Error();
    Settle(pkg);
    // The request that fetched the version file fetched its manifest ahead for the update.
    auto m = pkg->UpdateManifest(v->PackageVersion(), true, 5);
    ASSERT_TRUE(m->isDone()) << "taken in the call";
    ASSERT_TRUE(m->Succeeded()) << m->Error();
    EXPECT_EQ(server.Count("DefaultPackage.version"), 1);
    EXPECT_EQ(server.Count(".manifest"), 1);
}

TEST_F(PrefetchTest, RequestsStartedWhileTheWorkRunsWaitForItInsteadOfAskingAgain) {
    auto& server = Keep<FaultServer>(pack.server);
    server.Add({.match = "DefaultPackage.version", .trickleMs = 1});
    server.Add({.match = ".manifest", .trickleMs = 1});
    auto pkg = InitHost(server.url());
    auto v = pkg->RequestVersion(true, 20);
    EXPECT_FALSE(v->isDone());
    ASSERT_TRUE(Await(v)->Succeeded()) << v->Error();
    auto m = Await(pkg->UpdateManifest(v->PackageVersion(), true, 20));
    ASSERT_TRUE(m->Succeeded()) << m->Error();
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
    EXPECT_EQ(server.Count("DefaultPackage.version"), 1);
    EXPECT_EQ(server.Count(".manifest"), 1);
}

TEST_F(PrefetchTest, AFailedVersionFetchAheadLeavesTheWorkToTheRequest) {
    auto& server = Keep<FaultServer>(pack.server);
    server.Add({.match = "DefaultPackage.version", .times = 1, .status = 503});
    auto pkg = InitHost(server.url());
    Settle(pkg);
    EXPECT_TRUE(Hidden().empty());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(server.Count("DefaultPackage.version"), 2);
    // The request that asked itself fetched the manifest ahead for the update.
    EXPECT_EQ(server.Count(".manifest"), 1);
    EXPECT_EQ(ReadFile(cacheDir() / "publication"), "1\n");
}

TEST_F(PrefetchTest, AFailedManifestFetchAheadIsTriedAgainByTheUpdate) {
    auto& server = Keep<FaultServer>(pack.server);
    server.Add({.match = ".manifest", .times = 1, .status = 500});
    auto pkg = InitHost(server.url());
    Settle(pkg);
    EXPECT_TRUE(Hidden().empty());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    EXPECT_EQ(server.Count(".manifest"), 2);
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "1.0.0\n");
}

TEST_F(PrefetchTest, AStaleVersionFetchedAheadIsAskedForAgain) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url(), nullptr, "DefaultPackage",
                        [](Assets::HostModeOptions& o) { o.prefetchFreshSeconds = 0; });
    Settle(pkg);
    pack.Build("2.0.0");
    ASSERT_EQ(Update(pkg), "2.0.0") << lastError;
    EXPECT_EQ(server.Count("DefaultPackage.version"), 2);
    // What was written ahead for version 1 went with it.
    EXPECT_TRUE(Hidden().empty());
    EXPECT_EQ(ReadFile(cacheDir() / "active.version"), "2.0.0\n");
}

TEST_F(PrefetchTest, HiddenFilesNobodyTookAreRemoved) {
    auto& server = Keep<FaultServer>(pack.server);
    // Left by a process killed between writing them ahead and the update.
    WriteFile(cacheDir() / ".active.version.tmpkilled", "0.9.0\n");
    WriteFile(cacheDir() / ".publication.tmpkilled", "7\n");
    auto pkg = InitHost(server.url());
    Settle(pkg);
    auto hidden = Hidden();
    EXPECT_EQ(hidden.size(), 2u);
    for (auto& h : hidden) EXPECT_EQ(h.find("killed"), std::string::npos) << h;
    // A package that goes without updating takes its own with it.
    pkg.reset();
    AssetSystem::Shutdown();
    EXPECT_TRUE(Hidden().empty());
    EXPECT_FALSE(fs::exists(cacheDir() / "active.version"));
}

TEST_F(PrefetchTest, AnUpdateThatDoesNotSaveLeavesTheFilesAsTheyWere) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    Settle(pkg);
    auto v = pkg->RequestVersion(true, 5);
    auto m = pkg->UpdateManifest(v->PackageVersion(), false, 5);
    ASSERT_TRUE(m->isDone() && m->Succeeded()) << m->Error();
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    EXPECT_FALSE(fs::exists(cacheDir() / "active.version"));
    EXPECT_FALSE(fs::exists(cacheDir() / "publication"));
    EXPECT_TRUE(Hidden().empty());
}

TEST_F(PrefetchTest, ShutdownEndsTheWorkAheadBeforeItReturns) {
    // A helper thread still running when the libraries it uses are torn down (at process exit)
    // would crash the process: shutting down waits for it, its fetch failing at once.
    auto& server = Keep<FaultServer>(pack.server);
    server.Add({.match = "DefaultPackage.version", .trickleMs = 50});
    auto pkg = InitHost(server.url());
    EXPECT_FALSE(pkg->IsFetchAheadSettled());
    EXPECT_GT(Assets::HelperThreads::Running(), 0);
    auto started = std::chrono::steady_clock::now();
    AssetSystem::Shutdown();
    EXPECT_EQ(Assets::HelperThreads::Running(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "not a time-out";
    EXPECT_TRUE(pkg->IsFetchAheadSettled());
}

}  // namespace
}  // namespace AssetTest
