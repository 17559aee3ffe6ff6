// The respack build at scale: the same bytes whatever the number of threads, and the same bytes as
// the builds made before matching and packing were spread over the cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/assets/AssetError.h"
#include "platform/assets/Files.h"
#include "platform/assets/PackBuilder.h"
#include "platform/assets/PackDescription.h"
#include "platform/assets/PatternIndex.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Hex.h"

namespace AssetTest {
namespace {

using namespace Assets;

// A pack that uses every kind of pattern (exact, '*', '?', "[...]", "**", a hidden file named
// exactly), every scrambling and tags, over a few hundred bundles.
void WriteVariedPack(const fs::path& dir) {
    // The names, contents, sizes, patterns and tags written here feed the digest in
    // kVariedPackBody, so changing them means recording a new digest.
    nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
    for (int i = 0; i < 240; ++i) {
        std::string folder = "Levels/L" + std::to_string(i % 12) + "/b" + std::to_string(i) + "/";
        // Sizes stay within 100 to 599 bytes and each file has its own seed: for i = 20, j = 1 the
        // size is 100 + 751 % 500 = 351 and the seed is 41.
        for (int j = 0; j < 2; ++j)
            WriteFile(dir / "assets" / (folder + "data" + std::to_string(j) + ".bytes"),
                      RandomBytes(100 + static_cast<size_t>(i * 37 + j * 11) % 500,
                                  static_cast<unsigned>(i * 2 + j)));
        // The tags run over L0, L1 and L2 and never include "mainapp", which keeps these 240
        // bundles out of the built-in set counted by the build test.
        nlohmann::ordered_json b = {{"name", "levels/b" + std::to_string(i)},
                                    {"tags", {"L" + std::to_string(i % 3)}},
                                    {"assets", {folder + "*.bytes"}}};
        if (i % 7 == 0) b["scramble"] = "offset";
        // Runs after the offset line and overwrites it, so a bundle divisible by both 7 and 11 (0,
        // 77, 154, 231) ends up with "stream". Bundles divisible by neither get no "scramble" key.
        if (i % 11 == 0) b["scramble"] = "stream";
        bundles.push_back(b);
    }
    // Lies in the folder of levels/b0, whose "*.bytes" does not cover it; only the bundle "hidden"
    // names it.
    WriteFile(dir / "assets/Levels/L0/b0/.hidden", "hidden");
    for (const char* f :
         {"UI/a.png", "UI/b.png", "UI/sub/c.png", "Extra/x.txt", "Extra/a/b/y.txt", "Extra/z.bin"})
        WriteFile(dir / "assets" / f, std::string("content of ") + f);
    // Seeds start at 1000, clear of the 0 to 479 used for the level files.
    for (int i = 0; i < 30; ++i)
        WriteFile(dir / "assets/Shared" / ("common" + std::to_string(i) + ".txt"), RandomBytes(64, 1000 + i));
    bundles.push_back({{"name", "ui"}, {"tags", {"mainapp"}}, {"assets", {"UI/**"}}});
    // The first pattern takes common0 to common9 and the second common10 to common29, so together
    // they cover the 30 files without overlap.
    bundles.push_back({{"name", "shared"}, {"assets", {"Shared/common?.txt", "Shared/common[12]?.txt"}}});
    bundles.push_back(
        {{"name", "hidden"}, {"tags", {"mainapp", "L1"}}, {"assets", {"Levels/L0/b0/.hidden"}}});
    bundles.push_back({{"name", "extra/text"}, {"assets", {"Extra/**/*.txt", "Extra/z.bin"}}});
    // Package and version must stay in step with the manifest file name that ManifestBodyDigest
    // asks for.
    nlohmann::ordered_json d = {
        {"package", "DefaultPackage"}, {"version", "3"},
        {"assets", "assets"},          {"scramble", {{"offset", 64}, {"streamKey", "0x5A"}}},
        {"builtinTags", {"mainapp"}},  {"bundles", bundles}};
    WriteFile(dir / "pack.json", d.dump(1));
}

// The SHA-256 of the manifest body (it holds every bundle's size and SHA-256, and every asset's):
// what a build made of these inputs, whatever the signing key.
std::string ManifestBodyDigest(const fs::path& root) {
    auto file = Files::ReadBytes(root / VersionFile::ManifestFileName("DefaultPackage", "3"));
    auto body =
        SignedFile::Open(SignedFile::Kind::Manifest, file, *Ed25519::ParsePublicKey(TestPublicKey()), "m");
    return Engine::Hex::Encode(Engine::Sha256::Of(body));
}

// Adds all patterns to one index and compares its answer for each path with testing the patterns
// one at a time through PatternIndex::Matches, which serves as the reference.
TEST(PackScaleTest, PatternIndexFindsWhatMatchingEachPatternFinds) {
    const std::vector<std::string> patterns = {
        "Assets/UI/**",    "Assets/**/a.png", "Assets/*.png", "Assets/a?.png", "*",       "**",
        "Assets/[ab].txt", "Assets/a.png",    "Assets/UI",    "Assets/UI/*/",  ".hidden", "Assets/UI/**/x/*"};
    // Includes near misses, such as "Assets/UIX/a.png", which begins with the text "Assets/UI" but
    // lies in another folder.
    const std::vector<std::string> paths = {
        "Assets/UI/a.png", "Assets/UI/x/y/a.png", "Assets/a.png", "Assets/x/a.png",
        "Assets/ab.png",   "Assets/UIX/a.png",    ".hidden",      "Assets/b.txt",
        "Assets/UI",       "Assets/UI/x/q",       "top.txt",      "Assets/.a.png"};
    PatternIndex index;
    // The id of a pattern is its position in the list, which lets the ids found be compared
    // directly with the loop counter below.
    for (uint32_t i = 0; i < patterns.size(); ++i) index.Add(patterns[i], i);
    // Shared by all the lookups, so anything a lookup wrongly kept from the path before would show
    // as a mismatch.
    std::vector<std::string> scratch;
    for (auto& path : paths) {
        std::vector<uint32_t> got;
        index.Match(path, scratch, got);
        // The expected ids are gathered in ascending order, so the order Match reports them in
        // does not matter; an id reported twice would still fail.
        std::sort(got.begin(), got.end());
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < patterns.size(); ++i)
            if (PatternIndex::Matches(patterns[i], path)) want.push_back(i);
        EXPECT_EQ(got, want) << path;
    }
}

// Made by the builder that matched every pattern against every file on one thread.
constexpr const char* kVariedPackBody = "aedb38b0ae5787133fd1f433ebc17f48ec4215bc4b3675124cacd7b7721be35b";

TEST(PackScaleTest, BuildsTheSameBytesOnAnyNumberOfThreadsAsBefore) {
    TempDir t;
    WriteVariedPack(t.path());
    // Holds the snapshot of the single-threaded build, which the 8-thread build must equal.
    std::map<std::string, std::string> first;
    for (unsigned threads : {1u, 8u}) {
        // Each build gets its own output folder, so the second cannot find and reuse files of the
        // first.
        std::string out = "out" + std::to_string(threads);
        PackBuilder::Options o;
        o.description = t / "pack.json";
        o.privateKeyPem = TestPrivateKey();
        o.serverRoot = t / out / "server";
        o.builtinRoot = t / out / "streaming";
        o.threads = threads;
        // Declared inside the loop so that each build's progress is compared from a fresh start.
        PackBuilder::Progress last;
        std::atomic<int> calls{0};
        o.progress = [&](const PackBuilder::Progress& p) {
            EXPECT_GE(p.bundlesDone, last.bundlesDone);
            EXPECT_GE(p.bytesDone, last.bytesDone);
            last = p;
            ++calls;
        };
        auto r = PackBuilder::Build(o);
        // Comparing with a fixed digest catches a change that affects both thread counts alike,
        // which comparing the two builds with each other would miss.
        EXPECT_EQ(ManifestBodyDigest(t / out / "server"), kVariedPackBody) << threads << " threads";
        // The 240 level bundles plus ui, shared, hidden and extra/text.
        EXPECT_EQ(r.bundleCount, 244u);
        EXPECT_EQ(r.builtinCount, 4u);  // ui and hidden (mainapp), shared and extra/text (untagged)
        EXPECT_EQ(last.bundlesDone, last.bundlesTotal);
        EXPECT_EQ(last.bytesDone, last.bytesTotal);
        // Taken above both "server" and "streaming", so the built-in copy is compared as well as
        // the server files.
        auto snapshot = Snapshot(t / out);
        if (first.empty())
            first = snapshot;
        else
            EXPECT_EQ(snapshot, first);
    }
}

}  // namespace
}  // namespace AssetTest
