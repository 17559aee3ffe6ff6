// A process killed at any moment leaves no cache file that does not match its manifest entry, and
// the next run finishes the work from where it stopped; two processes on one cache do not mix
// their downloads.
#include <signal.h>

#include <random>

#include "AssetFixture.h"
#include "platform/assets/Files.h"
#include "platform/engine/Hex.h"

namespace AssetTest {
namespace {

// Every bundle file in the cache carries its hash in its name, is one of the manifests' entries
// and has exactly that entry's bytes; the active version names a manifest that opens.
void ExpectConsistentCache(const fs::path& cache,
                           const std::vector<std::shared_ptr<const Assets::PackageManifest>>& ms) {
    std::map<std::string, Assets::PackageManifest::Bundle> known;
    for (auto& m : ms)
        for (const auto& b : m->bundles()) known.emplace(b.FilePath(), b);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(cache / "bundles", ec)) {
        if (!e.is_regular_file()) continue;
        auto rel = fs::relative(e.path(), cache).generic_string();
        auto it = known.find(rel);
        ASSERT_NE(it, known.end()) << "unknown cache file " << rel;
        auto bytes = Assets::Files::ReadBytes(e.path());
        EXPECT_EQ(bytes.size(), it->second.size) << rel;
        EXPECT_EQ(Engine::Sha256::Of(bytes), it->second.sha256) << rel;
    }
    if (fs::exists(cache / "active.version")) {
        auto v = ReadFile(cache / "active.version");
        v.pop_back();
        auto key = *Assets::Ed25519::ParsePublicKey(TestPublicKey());
        EXPECT_NO_THROW(Assets::PackageManifest::Open(
            Assets::Files::ReadBytes(cache / "manifests" / ("DefaultPackage_" + v + ".manifest")), key,
            "DefaultPackage", v))
            << v;
    }
}

std::shared_ptr<const Assets::PackageManifest> ServerManifest(const fs::path& server, const std::string& v) {
    return Assets::PackageManifest::Open(
        Assets::Files::ReadBytes(server / ("DefaultPackage_" + v + ".manifest")),
        *Assets::Ed25519::ParsePublicKey(TestPublicKey()), "DefaultPackage", v);
}

// Version 1.0.0 of a pack whose art bundle has `artBytes`, served slowly enough that a process
// is still in the middle of transfers when the test acts, and the fetch tool's command line.
struct SlowServedPack {
    explicit SlowServedPack(size_t artBytes) {
        pack.artBytes = artBytes;
        pack.Build("1.0.0");
        m1 = ServerManifest(pack.server, "1.0.0");
        server.Add({.match = "/bundles/", .throttleUs = 4000});
    }
    std::vector<std::string> ToolArgs() const {
        return {(BuildDir() / "bin/assets_fetch_tool").string(), server.url(), cache.string(),
                TestPublicKey()};
    }
    TempDir t;
    PackFixture pack{t.path()};
    std::shared_ptr<const Assets::PackageManifest> m1;
    FaultServer server{pack.server};
    fs::path cache = t / "cache";
};

TEST(KillTest, KilledDownloadsNeverLeaveABadCacheFile) {
    SlowServedPack s(1 << 20);
    auto& [t, pack, m1, server, cache] = s;
    auto run = [&](int killAfterMs) {
        ChildProcess p(s.ToolArgs(), t / "tool.log");
        if (killAfterMs < 0) return p.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        p.Kill(SIGKILL);
        return p.Wait();
    };
    std::mt19937 rng(42);
    for (int i = 0; i < 6; ++i) {
        run(std::uniform_int_distribution<int>(30, 400)(rng));
        ExpectConsistentCache(cache / "DefaultPackage", {m1});
    }
    ASSERT_EQ(run(-1), 0) << ReadFile(t / "tool.log");
    EXPECT_EQ(Snapshot(cache / "DefaultPackage/bundles"), Snapshot(pack.server / "bundles"));

    // The same against an update to version 2 that is cut short again and again.
    pack.Build("2.0.0");
    auto m2 = ServerManifest(pack.server, "2.0.0");
    for (int i = 0; i < 4; ++i) {
        run(std::uniform_int_distribution<int>(30, 300)(rng));
        ExpectConsistentCache(cache / "DefaultPackage", {m1, m2});
    }
    ASSERT_EQ(run(-1), 0) << ReadFile(t / "tool.log");
    EXPECT_EQ(ReadFile(cache / "DefaultPackage/active.version"), "2.0.0\n");
    for (const auto& b : m2->bundles())
        EXPECT_TRUE(fs::exists(cache / "DefaultPackage" / b.FilePath())) << b.name;
    // The partial downloads were resumed, not restarted: ranged requests were made.
    int ranged = 0;
    for (auto& h : server.hits()) ranged += !h.range.empty();
    EXPECT_GT(ranged, 0);
}

// Whether a file of extension `ext` and at least `bytes` bytes is below `folder` now.
bool HasFile(const fs::path& folder, const std::string& ext, uint64_t bytes = 0) {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ext && e.file_size(ec) >= bytes) return true;
    return false;
}

// Killed while a bundle is being built from its compressed frame (first install) or from a delta
// against the cached version (update): no cache file that does not match, and the next run ends
// the work, resuming the transfer form's partial file.
TEST(KillTest, KilledWhileBuildingABundleNeverLeavesABadCacheFile) {
    TempDir t;
    PackFixture pack{t.path()};
    pack.artBytes = 3 << 20;
    pack.compressibleArt = true;
    pack.artVaries = true;
    pack.Build("1.0.0");
    PublishForms(pack.server, "1.0.0");
    auto m1 = ServerManifest(pack.server, "1.0.0");
    FaultServer server{pack.server};
    server.Add({.match = "/bundles/", .throttleUs = 4000});
    fs::path cache = t / "cache";
    std::vector<std::string> argv{(BuildDir() / "bin/assets_fetch_tool").string(), server.url(),
                                  cache.string(), TestPublicKey()};
    // Started, then killed once a bundle is being built and its transfer form has `partBytes` on
    // disk (or when it ended first).
    auto killMidBuild = [&](uint64_t partBytes, const std::string& served) {
        int before = server.Count(served);
        ChildProcess p(argv, t / "tool.log");
        auto temp = cache / "DefaultPackage/temp";
        for (int i = 0;
             i < 3000 && p.Running() &&
             !(HasFile(temp, ".build") && HasFile(temp, ".part", partBytes) && server.Count(served) > before);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p.Kill(SIGKILL);
        p.Wait();
    };
    for (int i = 0; i < 3; ++i) {
        killMidBuild(uint64_t(512 + 256 * i) << 10, "/bundles/art_");
        ExpectConsistentCache(cache / "DefaultPackage", {m1});
    }
    ASSERT_EQ(ChildProcess(argv, t / "tool.log").Wait(), 0) << ReadFile(t / "tool.log");
    auto plain = Snapshot(pack.server / "bundles");
    std::erase_if(plain, [](auto& kv) { return kv.first.ends_with(".zst"); });
    EXPECT_EQ(Snapshot(cache / "DefaultPackage/bundles"), plain);

    pack.Build("2.0.0");
    PublishForms(pack.server, "2.0.0", {"1.0.0"});
    auto m2 = ServerManifest(pack.server, "2.0.0");
    server.Add({.match = "/deltas/", .trickleMs = 2});
    for (int i = 0; i < 3; ++i) {
        killMidBuild(0, "/deltas/art_");
        ExpectConsistentCache(cache / "DefaultPackage", {m1, m2});
    }
    server.Clear();
    ASSERT_EQ(ChildProcess(argv, t / "tool.log").Wait(), 0) << ReadFile(t / "tool.log");
    for (const auto& b : m2->bundles())
        EXPECT_TRUE(fs::exists(cache / "DefaultPackage" / b.FilePath())) << b.name;
    ExpectConsistentCache(cache / "DefaultPackage", {m1, m2});
    // The first install's frame was resumed by range after the kills; the update's art came as a
    // delta (too small to have reached the disk before a kill: it is fetched again).
    int frames = 0, ranged = 0, deltas = 0;
    for (auto& h : server.hits()) {
        deltas += h.path.rfind("/deltas/art_", 0) == 0;
        if (h.path.rfind("/bundles/art_", 0) == 0) {
            EXPECT_TRUE(h.path.ends_with(".zst")) << h.path;
            ++frames;
            ranged += !h.range.empty();
        }
    }
    EXPECT_GE(frames, 2);
    EXPECT_GT(ranged, 0);
    EXPECT_GE(deltas, 2);
}

// Two launchers on one data folder, the second started while the first writes a partial download:
// both end well, and the cache holds only files with the bytes of their manifest entries (the
// second waits for the first's hold on the cache instead of appending to the same partial file).
TEST(KillTest, TwoProcessesOnOneCacheBothEndWithMatchingFiles) {
    SlowServedPack s(4 << 20);  // past the small-file size: the art goes through a partial file
    auto& [t, pack, m1, server, cache] = s;
    auto argv = s.ToolArgs();
    ChildProcess first(argv, t / "first.log");
    // The second starts once the first is part-way through the large file.
    bool writing = false;
    for (int i = 0; i < 2000 && !writing && first.Running(); ++i) {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(cache / "DefaultPackage/temp", ec))
            if (e.is_regular_file(ec) && e.file_size(ec) > (256u << 10)) writing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << ReadFile(t / "first.log");
    ChildProcess second(argv, t / "second.log");
    EXPECT_EQ(first.Wait(), 0) << ReadFile(t / "first.log");
    EXPECT_EQ(second.Wait(), 0) << ReadFile(t / "second.log");
    ExpectConsistentCache(cache / "DefaultPackage", {m1});
    EXPECT_EQ(Snapshot(cache / "DefaultPackage/bundles"), Snapshot(pack.server / "bundles"));
}

}  // namespace
}  // namespace AssetTest
