// The compact resident form of a manifest: front-coded names and their lookup, bit-packed numbers,
// the largest values the body format allows, and a file consumed while it is parsed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetError.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/NameTable.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/PackedArray.h"
#include "platform/assets/SignedFile.h"
#include "platform/engine/Sha256.h"

using namespace Assets;

namespace {

std::vector<std::string> Numbered(const std::string& prefix, int n, const std::string& suffix = "") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i) + suffix);
    return out;
}

Engine::Sha256::Digest DigestOf(const std::string& s) {
    return Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

}  // namespace

TEST(NameTableTest, ReadsAndFindsEveryNameAcrossRestartPoints) {
    const std::string longPrefix(1000, 'p');
    std::vector<std::string> growing, shrinking;
    for (int i = 1; i <= 40; ++i) growing.push_back(std::string(static_cast<size_t>(i), 'a'));
    for (int i = 40; i >= 1; --i) shrinking.push_back(std::string(static_cast<size_t>(i), 'b') + "/x");
    struct Case {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {"none", {}},
        {"one", {"ui/main"}},
        {"just under, at and past a restart", Numbered("level1/bundle", 2 * NameTable::kRestartEvery + 1)},
        {"a thousand", Numbered("level1/bundle", 1000)},
        {"long shared prefixes", Numbered(longPrefix + "/", 50, "/data.bytes")},
        {"each a prefix of the next", growing},
        {"each longer than the next", shrinking},
        {"nothing shared", {"z", "y/1", "x/22", "w/333"}},
        {"shared endings", {"a/x.png", "b/x.png", "ab/x.png", "x.png", ".png", "png", "png/png", "gnp"}},
        {"beginnings and endings that could overlap",
         {"aXa", "aXaXa", "aXXa", "a", "aa", "aaa", "aXaa", "aaXa"}},
        {"the same ending, longer and shorter", Numbered("Assets/Levels/", 40, "/data.bytes")},
        {"multi-byte texts", {"关卡/一", "关卡/二", "关卡/二a", "關/一"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable t;
        for (const auto& n : c.names) ASSERT_TRUE(t.Append(n));
        ASSERT_TRUE(t.Seal());
        ASSERT_EQ(t.size(), c.names.size());
        std::vector<std::string> seen;
        t.ForEach([&](uint32_t i, std::string_view name) {
            EXPECT_EQ(i, seen.size());
            seen.emplace_back(name);
        });
        EXPECT_EQ(seen, c.names);
        for (uint32_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(t.At(i), c.names[i]);
            EXPECT_EQ(t.Find(c.names[i]), i) << c.names[i];
            // What shares all but the end with a listed name is not it.
            EXPECT_FALSE(t.Find(c.names[i] + "x"));
            const std::string shorter = c.names[i].substr(0, c.names[i].size() - 1);
            const auto found = t.Find(shorter);
            EXPECT_TRUE(!found || c.names[*found] == shorter) << shorter;
        }
        EXPECT_FALSE(t.Find("never/listed"));
        EXPECT_FALSE(t.Find(""));
    }
}

// A thread goes on from the last name it read: whatever order it reads in, from whichever table,
// each name is the one asked for.
TEST(NameTableTest, ReadsInAnyOrderAcrossTables) {
    const auto a = Numbered("level1/bundle", 50), b = Numbered("other/x", 50, "/tail");
    std::vector<uint32_t> forward, backward, strided;
    for (uint32_t i = 0; i < 50; ++i) forward.push_back(i);
    backward.assign(forward.rbegin(), forward.rend());
    for (uint32_t i = 0; i < 50; i += 3) strided.push_back(i);
    for (uint32_t i = 1; i < 50; i += 7) strided.push_back(i);
    struct Case {
        const char* what;
        std::vector<uint32_t> order;
    } cases[] = {{"forward", forward}, {"backward", backward}, {"strided", strided}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameTable ta, tb;
        for (const auto& n : a) ASSERT_TRUE(ta.Append(n));
        for (const auto& n : b) ASSERT_TRUE(tb.Append(n));
        ASSERT_TRUE(ta.Seal());
        ASSERT_TRUE(tb.Seal());
        for (uint32_t i : c.order) {  // each table's read follows the other's
            EXPECT_EQ(ta.At(i), a[i]);
            EXPECT_EQ(tb.At(i), b[i]);
        }
        for (uint32_t i : c.order) {  // each read follows one of the same name
            EXPECT_EQ(ta.At(i), a[i]);
            EXPECT_EQ(ta.At(i), a[i]);
        }
    }
    // A table made where a dead one was read last is read as itself.
    for (int round = 0; round < 3; ++round) {
        const auto& names = round % 2 ? a : b;
        auto t = std::make_unique<NameTable>();
        for (const auto& n : names) ASSERT_TRUE(t->Append(n));
        ASSERT_TRUE(t->Seal());
        EXPECT_EQ(t->At(20), names[20]);
        EXPECT_EQ(t->At(21), names[21]);
    }
}

TEST(NameTableTest, ARepeatedNameIsFoundWhereverItIs) {
    const int n = 3 * NameTable::kRestartEvery;
    struct Case {
        int first, second;
    } cases[] = {{0, 1}, {0, n - 1}, {NameTable::kRestartEvery - 1, NameTable::kRestartEvery}, {5, 37}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second));
        auto names = Numbered("level1/bundle", n);
        names[static_cast<size_t>(c.second)] = names[static_cast<size_t>(c.first)];
        NameTable t;
        for (const auto& name : names) ASSERT_TRUE(t.Append(name));
        EXPECT_FALSE(t.Seal());
    }
}

TEST(PackedArrayTest, HoldsEveryWidthAcrossWordEnds) {
    struct Case {
        const char* what;
        std::vector<uint32_t> values;
    } cases[] = {
        {"empty", {}},
        {"all zero", std::vector<uint32_t>(100, 0)},
        {"one bit", {1, 0, 1, 1, 0}},
        {"a width that straddles words", {(1u << 23) - 1, 5, 1u << 22, 0, 77, (1u << 23) - 1, 3, 9, 11}},
        {"31 bits", {0x7fffffffu, 1, 0x40000000u, 0x7ffffffeu, 2}},
        {"32 bits", {UINT32_MAX, 0, UINT32_MAX - 1, 1, 0x80000000u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated so that values start at every bit offset of a word.
        std::vector<uint32_t> values;
        for (int k = 0; k < 70; ++k) values.insert(values.end(), c.values.begin(), c.values.end());
        PackedArray a(values);
        ASSERT_EQ(a.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(a[i], values[i]) << i;
    }
    PackedArray rising(std::vector<uint32_t>{0, 0, 2, 2, 2, 7, 9});
    struct Bound {
        uint32_t value;
        size_t upper;
    } bounds[] = {{0, 2}, {1, 2}, {2, 5}, {6, 5}, {7, 6}, {9, 7}, {100, 7}};
    for (const auto& b : bounds) EXPECT_EQ(rising.UpperBound(0, rising.size(), b.value), b.upper) << b.value;
}

// The largest numbers the body holds, bundles without assets and assets not grouped by bundle, many
// distinct tag sets: all come back as they went in, and each is found by name.
TEST(ManifestCompactTest, TheLargestValuesAndOddShapesRoundTrip) {
    PackageManifest::Draft d;
    d.package = "DefaultPackage";
    d.version = "1";
    for (int t = 0; t < 10; ++t) d.tags.push_back("t" + std::to_string(t));
    const uint64_t sizes[] = {
        0,         1, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX + uint64_t(1), uint64_t(1) << 40, UINT64_MAX - 1,
        UINT64_MAX};
    // The longest names the rules allow: four segments of the longest, 511 and 1023 bytes.
    const auto longest = [](char c, size_t segment) {
        std::string s(segment, c);
        return s + "/" + s + "/" + s + "/" + s;
    };
    const std::string longName = longest('n', 127);
    const int bundles = 3 * NameTable::kRestartEvery + 3;
    for (int i = 0; i < bundles; ++i) {
        PackageManifest::Draft::Bundle b;
        b.name = i == bundles - 1 ? longName : "level0/bundle" + std::to_string(i);
        b.size = sizes[static_cast<size_t>(i) % std::size(sizes)];
        b.sha256 = DigestOf(b.name);
        b.scramble = static_cast<ScrambleKind>(i % 3);
        // Every subset of the first six tags in turn: more distinct sets than a small field holds.
        for (uint32_t t = 0; t < 6; ++t)
            if ((i >> t) & 1) b.tags.push_back(t);
        d.bundles.push_back(b);
    }
    // Bundle 1 has no asset; the assets of bundles 2 and 0 come out of order.
    const std::pair<std::string, uint32_t> assets[] = {{"Assets/Levels/2/a.bytes", 2},
                                                       {"Assets/Levels/0/a.bytes", 0},
                                                       {"Assets/Levels/2/b.bytes", 2},
                                                       {longest('x', 255), 5},
                                                       {"Assets/Levels/last.bytes", bundles - 1}};
    for (const auto& [path, bundle] : assets) d.assets.push_back({path, bundle, DigestOf(path)});
    for (uint32_t format : {PackageManifest::kFormat, PackageManifest::kFormat3}) {
        SCOPED_TRACE(format);
        d.format = format;
        const auto body = d.Body();
        const auto m = PackageManifest::ParseBody(body, "m");
        EXPECT_EQ(m.ToDraft().Body(), body);
        for (uint32_t i = 0; i < d.bundles.size(); ++i) {
            const auto& want = d.bundles[i];
            auto b = m.FindBundle(want.name);
            ASSERT_TRUE(b) << want.name;
            EXPECT_EQ(m.FindBundleIndex(want.name), i);
            EXPECT_EQ(b->size, want.size);
            EXPECT_EQ(b->transferSize, want.size);
            EXPECT_EQ(b->scramble, want.scramble);
            EXPECT_EQ(std::vector<uint32_t>(b->tags.begin(), b->tags.end()), want.tags);
        }
        std::vector<uint32_t> ofTwo(m.bundles()[2].assets.begin(), m.bundles()[2].assets.end());
        EXPECT_EQ(ofTwo, (std::vector<uint32_t>{0, 2}));
        EXPECT_TRUE(m.bundles()[1].assets.empty());
        for (const auto& [path, bundle] : assets) {
            auto a = m.FindAsset(path);
            ASSERT_TRUE(a) << path;
            EXPECT_EQ(a->bundle, bundle);
            EXPECT_EQ(a->path, path);
            EXPECT_EQ(a->sha256, DigestOf(path));
        }
        EXPECT_EQ(m.BundlesForTags({"t5"}).size(), static_cast<size_t>(bundles) - 32 + 1);  // and bundle 0
    }
}

// A large manifest builds its bundle-name lookup on a helper thread while its assets are read: it
// refuses what a small one refuses, and a failure while that thread runs leaves nothing behind.
TEST(ManifestCompactTest, ALargeManifestRefusesWhatASmallOneRefuses) {
    struct Case {
        const char* what;
        int bundleRepeated;   // the bundle (modulo the count, never 0) whose name repeats bundle 0's, or -1
        int assetOutOfRange;  // the asset put into a bundle that is not there, or -1
        const char* error;
    } cases[] = {
        {"a repeated bundle name", 70000 - 1, -1, "lists a bundle name twice"},
        {"an asset out of range", -1, 70000 - 1, "into a bundle out of range"},
        {"both: the asset is read first", 5, 3, "into a bundle out of range"},
    };
    for (int bundles : {100, 70000}) {  // below and above where the lookup is built aside
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bundles) + " bundles");
            PackageManifest::Draft d;
            d.package = "DefaultPackage";
            d.version = "1";
            for (int i = 0; i < bundles; ++i) {
                d.bundles.push_back(
                    {"b/" + std::to_string(i), 1, {}, ScrambleKind::None, {}, std::nullopt, {}});
                d.assets.push_back({"A/" + std::to_string(i), static_cast<uint32_t>(i), {}});
            }
            if (c.bundleRepeated >= 0)
                d.bundles[static_cast<size_t>(c.bundleRepeated % bundles)].name = "b/0";
            if (c.assetOutOfRange >= 0)
                d.assets[static_cast<size_t>(c.assetOutOfRange % bundles)].bundle =
                    static_cast<uint32_t>(bundles);
            try {
                PackageManifest::ParseBody(d.Body(), "m");
                ADD_FAILURE() << "accepted";
            } catch (const AssetError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

// The same manifest, opened from a compressed file the call consumes (its read pages given back as
// it goes) and from one it only reads.
TEST(ManifestCompactTest, AConsumedFileGivesTheSameManifest) {
    PackageManifest::Draft d;
    d.package = "DefaultPackage";
    d.version = "1";
    d.tags = {"a", "b"};
    // Enough digests (which do not compress) that the file spans many MiB-steps of dropping.
    // More bundles than a lookup is built aside from, too.
    for (int i = 0; i < 70000; ++i) {
        std::string name = "level" + std::to_string(i / 1000) + "/bundle" + std::to_string(i);
        d.bundles.push_back({name,
                             static_cast<uint64_t>(i),
                             DigestOf(name),
                             ScrambleKind::None,
                             {static_cast<uint32_t>(i % 2)},
                             std::nullopt,
                             {}});
        std::string path = "Assets/Levels/" + std::to_string(i) + "/data.bytes";
        d.assets.push_back({path, static_cast<uint32_t>(i), DigestOf(path)});
    }
    auto kp = Ed25519::Generate();
    auto key = *Ed25519::ParsePublicKey(kp.publicHex);
    const auto body = d.Body();
    auto file = SignedFile::SealCompressed(SignedFile::Kind::Manifest, body, kp.privatePem, 1);
    ASSERT_GT(file.size(), size_t(3) << 20);
    auto read = PackageManifest::Open(std::span<const uint8_t>(file), key, "DefaultPackage", "1");
    auto consumed = PackageManifest::Open(std::move(file), key, "DefaultPackage", "1");
    EXPECT_EQ(consumed->ToDraft().Body(), body);
    EXPECT_EQ(read->ToDraft().Body(), body);
    EXPECT_EQ(consumed->FindAsset("Assets/Levels/69999/data.bytes")->bundle, 69999u);
}
