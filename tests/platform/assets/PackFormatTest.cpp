// The pack format: names, signed files, the manifest, pack descriptions, the builder and respack.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/assets/AssetError.h"
#include "platform/assets/BundleArchive.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/Files.h"
#include "platform/assets/FillingDigest.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/PackBase.h"
#include "platform/assets/PackBuilder.h"
#include "platform/assets/PackDescription.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/assets/ZstdDecoder.h"
#include "platform/engine/Hex.h"

namespace AssetTest {
namespace {

using namespace Assets;

// The table shows how the two rules nest: a token must be one plain segment, while a relative path
// may join such segments with slashes, so "ui/main" passes only as a path. Dot segments, empty
// segments, backslashes, spaces, percent signs and non-ASCII letters fail both.
TEST(NameRulesTest, RefusesNamesThatLeaveTheirFolder) {
    struct Case {
        const char* name;
        bool token, path;
    } cases[] = {
        {"DefaultPackage", true, true}, {"1.0.3-rc_1", true, true}, {"ui/main", false, true},
        {"..", false, false},           {".", false, false},        {"../x", false, false},
        {"a/../b", false, false},       {"/abs", false, false},     {"a//b", false, false},
        {"a/", false, false},           {"a\\b", false, false},     {"", false, false},
        {"a b", false, false},          {"a%2e", false, false},     {"ä", false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(NameRules::IsSafeToken(c.name), c.token) << c.name;
        EXPECT_EQ(NameRules::IsSafeRelativePath(c.name), c.path) << c.name;
    }
    // Asset locations follow a looser rule than tokens and paths: a space inside a segment is
    // fine. A dot-dot segment, a drive prefix, a segment that starts with a space and a line break
    // are still refused.
    EXPECT_TRUE(NameRules::IsSafeAssetPath("Assets/UI/Main Menu.png"));
    EXPECT_FALSE(NameRules::IsSafeAssetPath("Assets/../x"));
    EXPECT_FALSE(NameRules::IsSafeAssetPath("C:/x"));
    EXPECT_FALSE(NameRules::IsSafeAssetPath("Assets/ lead"));
    EXPECT_FALSE(NameRules::IsSafeAssetPath(std::string("a\nb")));
}

TEST(SignedFileTest, AcceptsOnlyAnIntactFileOfItsKindAndKey) {
    std::vector<uint8_t> body = {1, 2, 3, 4, 5};
    auto file = SignedFile::Seal(SignedFile::Kind::Manifest, body, TestPrivateKey());
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    EXPECT_EQ(SignedFile::Open(SignedFile::Kind::Manifest, file, key, "m"), body);
    // Takes the file by value so that each call can pass its own damaged copy. If Open returns
    // normally, ADD_FAILURE marks the test as failed. An exception of another type is not caught
    // here and fails the test as well. The text check makes sure the file was refused for the
    // expected reason and not by some other rule.
    auto expectError = [&](std::vector<uint8_t> f, SignedFile::Kind kind, const Ed25519::PublicKey& k,
                           const char* text) {
        try {
            SignedFile::Open(kind, f, k, "the file");
            ADD_FAILURE() << "accepted; expected " << text;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    // The file is intact and signed with the right key, so the kind is the only thing left to
    // refuse. This keeps a signed manifest from being passed off as a version file.
    expectError(file, SignedFile::Kind::Version, key, "another kind");
    expectError(file, SignedFile::Kind::Manifest, *Ed25519::ParsePublicKey(Ed25519::Generate().publicHex),
                "bad signature");
    // Flips one bit at three places. Damage to byte 0 means the file is no longer recognised as a
    // signed pack file, while damage at byte 21 or in the last byte is caught by the signature.
    // XOR with a nonzero value changes the byte whatever it held.
    for (size_t at : {size_t(0), size_t(21), file.size() - 1}) {
        auto f = file;
        f[at] ^= 0x10;
        expectError(f, SignedFile::Kind::Manifest, key, at == 0 ? "not a signed pack file" : "bad signature");
    }
    // A wrong length is reported as such and not as a bad signature, both for one byte too few and
    // for one too many.
    auto shorter = file;
    shorter.pop_back();
    expectError(shorter, SignedFile::Kind::Manifest, key, "truncated");
    auto longer = file;
    longer.push_back(0);
    expectError(longer, SignedFile::Kind::Manifest, key, "truncated or has trailing bytes");
}

// Drops the returned manifest, so that the check for cut and extended bodies can take the parser
// as a plain function of the bytes.
void ParseManifest(std::span<const uint8_t> body) {
    PackageManifest::ParseBody(body, "m");
}

// The tests depend on these positions: bundle 0 "x" has tag "a", bundle 1 "y/z" has tag "b" and is
// scrambled, and bundle 2 "base" has no tag. Asset i lies in bundle i. Bundle tags are indexes
// into the tag list, and the number beside an asset path is an index into the bundle list.
PackageManifest::Draft SampleManifest() {
    PackageManifest::Draft m;
    m.package = "P";
    m.version = "1";
    m.tags = {"a", "b"};
    m.bundles.resize(3);
    m.bundles[0].name = "x";
    m.bundles[0].tags = {0};
    m.bundles[1].name = "y/z";
    m.bundles[1].tags = {1};
    m.bundles[1].scramble = ScrambleKind::Stream;
    m.bundles[2].name = "base";
    m.assets = {{"A/one.txt", 0}, {"A/two.txt", 1}, {"A/three.txt", 2}};
    // Gives the bundles the distinct sizes 1, 3 and 4, so that a mix-up between them would show.
    // The bundle digests stay unset here; the format 3 sample fills them in.
    for (auto& b : m.bundles) b.size = b.name.size();
    for (auto& a : m.assets) a.sha256 = DigestOf(a.path);
    return m;
}

TEST(ManifestTest, RoundTripsAndSelectsByTag) {
    auto body = SampleManifest().Body();
    auto m = PackageManifest::ParseBody(body, "m");
    // Writing the parsed manifest again must give identical bytes, which shows that parsing loses
    // and reorders nothing that the body carries.
    EXPECT_EQ(m.ToDraft().Body(), body);
    EXPECT_EQ(m.FindAsset("A/two.txt")->bundle, 1u);
    EXPECT_EQ(m.FindAsset("A/two.txt")->sha256, SampleManifest().assets[1].sha256);
    EXPECT_EQ(m.FindBundle("y/z")->scramble, ScrambleKind::Stream);
    // The list of assets in a bundle is the reverse of the bundle index stored with each asset:
    // asset 2 names bundle 2, so bundle 2 lists asset 2.
    EXPECT_EQ(std::vector<uint32_t>(m.bundles()[2].assets.begin(), m.bundles()[2].assets.end()),
              std::vector<uint32_t>{2});
    EXPECT_EQ(m.BundlesForTags({"a"}), (std::vector<uint32_t>{0, 2}));  // untagged always comes along
    // An unknown tag selects nothing and is no error: "b" brings bundle 1, "nope" adds none, and
    // untagged bundle 2 joins them.
    EXPECT_EQ(m.BundlesForTags({"b", "nope"}), (std::vector<uint32_t>{1, 2}));
    // An empty tag list means no filter, so it selects all three bundles and not just the untagged
    // one.
    EXPECT_EQ(m.BundlesForTags({}), (std::vector<uint32_t>{0, 1, 2}));
    PackageManifest copy = m;
    EXPECT_EQ(copy.FindAsset("A/one.txt")->path, "A/one.txt");
}

TEST(ManifestTest, RefusesMalformedBodies) {
    struct Case {
        const char* name;
        // Changes one thing in a fresh sample, so that each case breaks a single rule and the
        // expected message can only come from that rule.
        std::function<void(PackageManifest::Draft&)> spoil;
        const char* error;
    } cases[] = {
        {"escaping bundle", [](auto& m) { m.bundles[0].name = "../../etc"; }, "would leave the cache folder"},
        {"absolute bundle", [](auto& m) { m.bundles[0].name = "/etc/x"; }, "would leave the cache folder"},
        {"duplicate bundle", [](auto& m) { m.bundles[1].name = "x"; }, "bundle name twice"},
        {"duplicate asset", [](auto& m) { m.assets[1].path = "A/one.txt"; }, "asset location twice"},
        {"tag out of range", [](auto& m) { m.bundles[0].tags = {7}; }, "tag out of range"},
        {"asset out of range", [](auto& m) { m.assets[0].bundle = 9; }, "bundle out of range"},
        {"unsafe version", [](auto& m) { m.version = "../1"; }, "unsafe package or version"},
        {"unsafe asset", [](auto& m) { m.assets[0].path = "../x"; }, "unsafe asset location"},
    };
    for (auto& c : cases) {
        auto m = SampleManifest();
        c.spoil(m);
        // Body and ParseBody both run inside the lambda, so the refusal counts whether it comes up
        // while writing the draft or while reading it back.
        ExpectAssetError([&] { PackageManifest::ParseBody(m.Body(), "manifest"); }, c.error, c.name);
    }
    auto body = SampleManifest().Body();
    ExpectCutsAndTrailingBytesRefused(body, ParseManifest);
    // Only the current format is read: a format 1 body (no asset digests) is refused by name.
    for (uint32_t format : {1u, 4u}) {
        // The body starts with the format number, low byte first. Overwriting this one byte is
        // therefore enough to turn it into 1 or 4, the neighbours on either side of the supported
        // formats 2 and 3.
        body[0] = static_cast<uint8_t>(format);
        ExpectAssetError(
            [&] { PackageManifest::ParseBody(body, "m"); },
            "has manifest format " + std::to_string(format) + "; this build reads formats 2 and 3 only",
            "format " + std::to_string(format));
    }
    // A huge count with little data behind it is refused before anything is allocated for it.
    ByteWriter w;
    // Format, package and version have to be valid and in this order, or the parser would stop
    // before it reaches the count that the case is about.
    w.U32(PackageManifest::kFormat);
    w.Str("P");
    w.Str("1");
    w.U32(0xffffffffu);
    EXPECT_THROW(PackageManifest::ParseBody(w.bytes(), "m"), AssetError);
}

// The sample with the additions of format 3: "x" travels compressed and has deltas from two bases,
// "base" has one delta, "y/z" travels as stored.
PackageManifest::Draft SampleManifest3() {
    auto m = SampleManifest();
    m.format = PackageManifest::kFormat3;
    // File names and delta targets are derived from the bundle digests, so each bundle needs one
    // of its own here.
    for (auto& b : m.bundles) b.sha256 = DigestOf("content of " + b.name);
    // The two values are the size and the digest of the compressed file, not of the bundle it
    // unpacks to.
    m.bundles[0].compressed = PackageManifest::Draft::Transfer{1, DigestOf("x.zst")};
    // The values of a delta are, in order, the digest and size of the old bundle, then the size
    // and digest of the delta file. The new bundle's digest isn't given, since it is that of the
    // bundle owning the delta.
    m.bundles[0].deltas = {{DigestOf("x old"), 4, 2, DigestOf("x delta")},
                           {DigestOf("x older"), 5, 3, DigestOf("x delta 2")}};
    m.bundles[2].deltas = {{DigestOf("base old"), 9, 1, DigestOf("base delta")}};
    return m;
}

TEST(ManifestTest, Format3CarriesTransferFormsAndDeltasAndFormat2LeavesThemOut) {
    auto draft = SampleManifest3();
    auto body = draft.Body();
    auto m = PackageManifest::ParseBody(body, "m");
    EXPECT_EQ(m.format(), 3u);
    EXPECT_EQ(m.ToDraft().Body(), body);
    auto x = *m.FindBundle("x");
    EXPECT_TRUE(x.compressed);
    EXPECT_EQ(x.transferSize, 1u);
    EXPECT_EQ(x.transferSha256, DigestOf("x.zst"));
    // The compressed form sits beside the stored one under the same name plus ".zst". For a bundle
    // that travels compressed, the transfer path and the compressed path are the same.
    EXPECT_EQ(x.TransferFilePath(), x.FilePath() + ".zst");
    EXPECT_EQ(x.CompressedFilePath(), "bundles/x_" + Engine::Hex::Encode(x.sha256) + ".zst");
    auto yz = *m.FindBundle("y/z");
    // Without a compressed form the transfer fields fall back to the stored file's size, digest
    // and path, so a caller can use them without asking first which form applies.
    EXPECT_FALSE(yz.compressed);
    EXPECT_EQ(yz.transferSize, yz.size);
    EXPECT_EQ(yz.transferSha256, yz.sha256);
    EXPECT_EQ(yz.TransferFilePath(), yz.FilePath());
    auto deltas = m.deltasOf(0);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[1].bundle, "x");
    EXPECT_EQ(deltas[1].baseSha256, DigestOf("x older"));
    EXPECT_EQ(deltas[1].baseSize, 5u);
    EXPECT_EQ(deltas[1].size, 3u);
    EXPECT_EQ(deltas[1].sha256, DigestOf("x delta 2"));
    // The draft has no target field. The parser fills it from the bundle, so a delta can't name a
    // target other than the bundle it is listed under.
    EXPECT_EQ(deltas[1].targetSha256, x.sha256);
    // The file name holds the bundle name, the base digest and the target digest. Two deltas to
    // the same bundle from different bases therefore never share a file.
    EXPECT_EQ(deltas[0].FilePath(), "deltas/x_" + Engine::Hex::Encode(DigestOf("x old")) + "_" +
                                        Engine::Hex::Encode(x.sha256) + ".zst");
    EXPECT_TRUE(m.deltasOf(1).empty());
    ASSERT_EQ(m.deltasOf(2).size(), 1u);
    EXPECT_EQ(m.deltasOf(2)[0].bundle, "base");
    // A delta is looked up by bundle index together with base digest. "x old" is a known base of
    // bundle 0, but finds nothing under bundle 2 or bundle 1.
    EXPECT_EQ(m.FindDelta(2, DigestOf("base old"))->sha256, DigestOf("base delta"));
    EXPECT_FALSE(m.FindDelta(2, DigestOf("x old")));
    EXPECT_FALSE(m.FindDelta(1, DigestOf("x old")));

    // The same draft written as format 2 is exactly what readers built before format 3 parse.
    draft.format = PackageManifest::kFormat;
    // The draft still holds its compressed form and its deltas; writing it as format 2 leaves them
    // out without an error. A reader then sees a bundle that travels as stored.
    auto plain = PackageManifest::ParseBody(draft.Body(), "m");
    EXPECT_EQ(plain.format(), 2u);
    EXPECT_FALSE(plain.FindBundle("x")->compressed);
    EXPECT_EQ(plain.FindBundle("x")->TransferFilePath(), plain.FindBundle("x")->FilePath());
    EXPECT_TRUE(plain.deltasOf(0).empty());
    EXPECT_FALSE(plain.FindDelta(0, DigestOf("x old")));
    auto old = SampleManifest();
    // The plain sample has no bundle digests, and format 2 does carry them, so they must be set
    // the same way before the two bodies can be compared byte for byte.
    for (auto& b : old.bundles) b.sha256 = DigestOf("content of " + b.name);
    EXPECT_EQ(draft.Body(), old.Body());
}

TEST(ManifestTest, RefusesMalformedFormat3Bodies) {
    using Delta = PackageManifest::Draft::Delta;
    struct Case {
        const char* name;
        std::function<void(PackageManifest::Draft&)> spoil;
        const char* error;
    } cases[] = {
        {"two deltas from one base", [](auto& m) { m.bundles[0].deltas[1].baseSha256 = DigestOf("x old"); },
         "two deltas of bundle \"x\" from one base"},
        {"delta from itself", [](auto& m) { m.bundles[2].deltas[0].baseSha256 = m.bundles[2].sha256; },
         "delta of bundle \"base\" from itself"},
        {"too many deltas",
         [](auto& m) {
             m.bundles[1].deltas.clear();
             // 65 is one more than the limit. Each delta gets a different base digest, since
             // otherwise the rule against two deltas from one base could refuse the body instead.
             for (int i = 0; i < 65; ++i)
                 m.bundles[1].deltas.push_back(Delta{DigestOf(std::to_string(i)), 1, 1, {}});
         },
         "more than 64 deltas of bundle \"y/z\""},
        {"escaping bundle", [](auto& m) { m.bundles[0].name = "../x"; }, "would leave the cache folder"},
        {"tag out of range", [](auto& m) { m.bundles[2].tags = {7}; }, "tag out of range"},
        {"asset out of range", [](auto& m) { m.assets[0].bundle = 9; }, "bundle out of range"},
    };
    for (auto& c : cases) {
        auto m = SampleManifest3();
        c.spoil(m);
        ExpectAssetError([&] { PackageManifest::ParseBody(m.Body(), "manifest"); }, c.error, c.name);
    }
    // Byte-level spoils, at the first byte format 3 adds: the form of bundle "x" (without its additions).
    auto draft = SampleManifest3();
    // With no compressed form and no deltas, bundle "x" adds just a form byte of 0 followed by a
    // delta count of 0. This puts the count right at the byte after the form, where the second
    // byte case expects it.
    draft.bundles[0].compressed.reset();
    draft.bundles[0].deltas.clear();
    auto body3 = draft.Body();
    draft.format = PackageManifest::kFormat;
    auto body2 = draft.Body();
    // The search skips byte 0, where the format numbers 2 and 3 already differ. From byte 1 the
    // two bodies agree up to the first byte that only format 3 writes, so the first difference is
    // the form of "x". The assertion below confirms that the byte found is a 0.
    size_t form = 1;
    while (body2[form] == body3[form]) ++form;
    ASSERT_EQ(body3[form], 0);
    struct ByteCase {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
        const char* error;
    } byteCases[] = {
        {"unknown transfer form", form, {2}, "gives bundle \"x\" an unknown transfer form"},
        {"huge delta count", form + 1, {0xff, 0xff, 0xff, 0xff}, "count larger than its data"},
        {"compressed without its size", form, {1}, ""},
    };
    // Each case overwrites bytes in a copy and keeps the length. Setting the form to 1 claims a
    // compressed form whose size and digest were never written, so the parser takes the following
    // fields for them. Where it then fails depends on those fields, so that case gives no message
    // text.
    for (auto& c : byteCases) {
        auto b = body3;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
        ExpectAssetError([&] { PackageManifest::ParseBody(b, "m"); }, c.error, c.name);
    }
    // Repeats the length checks on a body that has both deltas and a compressed form, so that cuts
    // also fall inside the fields that only format 3 has.
    ExpectCutsAndTrailingBytesRefused(SampleManifest3().Body(), ParseManifest);
}

TEST(VersionFileTest, NamesTheFormat3ManifestWhenThereIsOne) {
    VersionFile v = SampleVersionFile("P", "1", 100);
    // The values are the file name, the size and digest of the file itself, and the size of the
    // manifest body inside it. The body is larger, 130 against 40, because the file is compressed.
    v.manifest3 = VersionFile::Manifest3{VersionFile::Manifest3FileName("P", "1"), 40, DigestOf("m3"), 130};
    auto parsed = VersionFile::ParseBody(v.Body(), "v");
    ASSERT_TRUE(parsed.manifest3);
    EXPECT_EQ(parsed.manifest3->file, "P_1.manifest3.zst");
    EXPECT_EQ(parsed.manifest3->size, 40u);
    EXPECT_EQ(parsed.manifest3->sha256, DigestOf("m3"));
    EXPECT_EQ(parsed.manifest3->bodySize, 130u);
    // The format 3 manifest is optional: a version file without one still parses and simply
    // reports none.
    EXPECT_FALSE(VersionFile::ParseBody(
                     VersionFile{v.publication, "P", "1", v.manifestFile, 100, {}, {}, {}}.Body(), "v")
                     .manifest3);
    struct Case {
        const char* name;
        const char* member;
        nlohmann::json value;
        const char* error;
    } cases[] = {
        {"another file", "manifest3", "P_2.manifest3.zst", "unexpected format-3 manifest file"},
        {"escaping file", "manifest3", "../P_1.manifest3.zst", "unexpected format-3 manifest file"},
        {"no size", "manifest3Size", nullptr, "no format-3 manifest size"},
        {"negative size", "manifest3Size", -1, "no format-3 manifest size"},
        {"no body size", "manifest3BodySize", nullptr, "no format-3 manifest body size"},
        {"bad digest", "manifest3Sha256", "00", "malformed \"manifest3Sha256\""},
    };
    for (auto& c : cases) {
        // Each case starts again from the intact JSON, so spoiled members don't add up. ParseBody
        // reads the body without its signature, so nothing has to be signed again after the
        // change.
        auto j = nlohmann::json::parse(v.Body());
        // A null value in the table means that the member is removed; it is not written as a JSON
        // null.
        if (c.value.is_null())
            j.erase(c.member);
        else
            j[c.member] = c.value;
        ExpectAssetError([&] { VersionFile::ParseBody(ToBytes(j.dump()), "v"); }, c.error, c.name);
    }
}

TEST(PackDescriptionTest, MatchesPatterns) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    } cases[] = {
        {"Assets/UI/**", "Assets/UI/a.png", true},   {"Assets/UI/**", "Assets/UI/x/y/a.png", true},
        {"Assets/**/a.png", "Assets/a.png", true},   {"Assets/*.png", "Assets/x/a.png", false},
        {"Assets/*.png", "Assets/a.png", true},      {"Assets/a?.png", "Assets/ab.png", true},
        {"Assets/UI/**", "Assets/UIX/a.png", false}, {"*", ".hidden", false},
        {"Assets/[ab].txt", "Assets/b.txt", true},   {"Assets/a.png", "Assets/a.png", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(PackDescription::Matches(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(PackDescriptionTest, RefusesAmbiguousOrIncompleteDescriptions) {
    TempDir t;
    // Two files are needed: "*.txt" takes both, so a second bundle naming "a.txt" overlaps it,
    // while the case of a bundle listed twice gives each entry a file of its own and can fail only
    // over the name.
    WriteFile(t / "assets/a.txt", "a");
    WriteFile(t / "assets/b.txt", "b");
    struct Case {
        const char* name;
        const char* json;
        const char* error;
    } cases[] = {
        {"overlap",
         R"({"package":"P","bundles":[{"name":"x","assets":["*.txt"]},{"name":"y","assets":["a.txt"]}]})",
         "is in bundles"},
        {"no match", R"({"package":"P","bundles":[{"name":"x","assets":["*.png"]}]})", "matches no file"},
        {"stream key", R"({"package":"P","bundles":[{"name":"x","assets":["a.txt"],"scramble":"stream"}]})",
         "gives no streamKey"},
        {"offset", R"({"package":"P","bundles":[{"name":"x","assets":["a.txt"],"scramble":"offset"}]})",
         "gives no offset"},
        {"unknown kind", R"({"package":"P","bundles":[{"name":"x","assets":["a.txt"],"scramble":"xor"}]})",
         "unknown scrambling"},
        {"unsafe name", R"({"package":"P","bundles":[{"name":"../x","assets":["a.txt"]}]})", "no safe name"},
        {"twice",
         R"({"package":"P","bundles":[{"name":"x","assets":["a.txt"]},{"name":"x","assets":["b.txt"]}]})",
         "listed twice"},
        {"bad key", R"({"package":"P","scramble":{"streamKey":300},"bundles":[]})", "1..255"},
        // Found by fuzzing: members of the wrong kind are refused by name, not by the JSON
        // library's type error, and numbers are read whole (4294967297 is not 1).
        {"package list", R"({"package":[],"bundles":[]})", "\"package\" must be a text"},
        {"version number", R"({"package":"P","version":3,"bundles":[]})", "\"version\" must be a text"},
        {"name list", R"({"package":"P","bundles":[{"name":["x"],"assets":["a.txt"]}]})",
         "\"name\" must be a text"},
        {"scramble list", R"({"package":"P","bundles":[{"name":"x","assets":["a.txt"],"scramble":[]}]})",
         "\"scramble\" must be a text"},
        {"key past 32 bits", R"({"package":"P","scramble":{"streamKey":4294967297},"bundles":[]})", "1..255"},
        {"key text past 32 bits", R"({"package":"P","scramble":{"streamKey":"0x100000001"},"bundles":[]})",
         "1..255"},
        {"offset past 32 bits", R"({"package":"P","scramble":{"offset":4294967297},"bundles":[]})",
         "larger than 1 MiB"},
        {"negative text", R"({"package":"P","scramble":{"offset":"-1"},"bundles":[]})",
         "non-negative number"},
    };
    for (auto& c : cases) {
        // Adds the source folder as the first member, so {"package":"P"} becomes
        // {"assets":"assets","package":"P"}. Only the first brace is replaced, which leaves the
        // asset lists of the bundles alone. The comma that is added requires each description in
        // the table to have at least one member.
        WriteFile(t / "pack.json",
                  std::string(c.json).replace(std::string(c.json).find('{'), 1, "{\"assets\":\"assets\","));
        ExpectAssetError([&] { PackDescription::Load(t / "pack.json"); }, c.error, c.name);
    }
}

TEST(PackBuilderTest, BuildsTheSameBytesFromTheSameInput) {
    // The two builds work in different folders, so a path of the build machine that found its way
    // into the output would show up as a difference.
    TempDir a, b;
    PackFixture pa(a.path()), pb(b.path());
    pa.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    pb.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    auto sa = Snapshot(pa.server), sb = Snapshot(pb.server);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(Snapshot(pa.streaming), Snapshot(pb.streaming));
    // Version file, manifest of format 2 plain and compressed, of format 3, five bundles (too small
    // to gain by compression).
    EXPECT_EQ(sa.size(), 9u);

    // The built-in package holds the mainapp bundles and the untagged one, with the full manifest.
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto builtin = pa.streaming / "BuiltinPackages/DefaultPackage";
    // Follows the path a reader takes: the signed version file names the manifest, and the
    // manifest gives the path of each bundle.
    auto vf = VersionFile::Open(Files::ReadBytes(builtin / "DefaultPackage.version"), key, "DefaultPackage");
    auto m =
        PackageManifest::Open(Files::ReadBytes(builtin / vf.manifestFile), key, "DefaultPackage", "1.0.0");
    std::vector<std::string> inside;
    // The manifest lists the bundles that were left out as well, so only looking for the files on
    // disk tells which ones were copied.
    for (const auto& bundle : m->bundles())
        if (fs::exists(builtin / bundle.FilePath())) inside.emplace_back(bundle.name);
    EXPECT_EQ(inside, (std::vector<std::string>{"ui/main", "art", "common"}));

    // Offset scrambling: 32 filler bytes, then the bundle; stream scrambling: every byte XOR 0x5A.
    auto ui = ReadFile(pa.server / m->FindBundle("ui/main")->FilePath());
    EXPECT_EQ(ui.substr(32, 8), "QBUNDLE1");
    auto hot = ReadFile(pa.server / m->FindBundle("hotdll")->FilePath());
    // XOR with the same byte undoes itself, so this gives back the plain archive, from which the
    // DLL can be extracted and compared with its source.
    for (auto& c : hot) c ^= 0x5A;
    auto content = std::vector<uint8_t>(hot.begin(), hot.end());
    auto dll = BundleArchive::Extract(content, "Assets/ABHotDlls/GameApp.dll.bytes", "hotdll");
    EXPECT_EQ(std::string(dll.begin(), dll.end()),
              ReadFile(pa.assets / "Assets/ABHotDlls/GameApp.dll.bytes"));

    // A second version joins the first in the server root; the same version with other bytes is refused.
    pa.Build("2.0.0");
    EXPECT_TRUE(fs::exists(pa.server / "DefaultPackage_1.0.0.manifest"));
    EXPECT_TRUE(fs::exists(pa.server / "DefaultPackage_2.0.0.manifest"));
    WriteFile(pa.assets / "Common/base.txt", "changed");
    // Calls the builder directly, because the fixture's Build writes the assets itself and would
    // undo the change just made. The options name no version, so the one in the description
    // applies, and that version is already published in this root.
    PackBuilder::Options o;
    o.description = pa.description;
    o.privateKeyPem = TestPrivateKey();
    o.serverRoot = pa.server;
    EXPECT_THROW(PackBuilder::Build(o), AssetError);
}

// A pack of three bundles for the transfer forms: "text" compresses and changes a little between
// versions, "noise" is incompressible and replaced whole, "same" never changes.
struct TransferPack {
    explicit TransferPack(const fs::path& dir) : dir(dir) {}
    PackBuilder::Result Build(int version, const fs::path& root, std::vector<fs::path> bases = {},
                              unsigned threads = 0) {
        std::string text;
        for (int line = 0; line < 4000; ++line)
            text += "line " + std::to_string(line) +
                    (line == 1234 ? " edited in " + std::to_string(version) : "") +
                    ": the quick brown fox jumps over the lazy dog\n";
        fs::remove_all(dir / "assets");
        WriteFile(dir / "assets/text.txt", text);
        // The version is the seed: each version gets other noise, while building the same version
        // again gets the same bytes.
        WriteFile(dir / "assets/noise.bin", RandomBytes(50000, static_cast<unsigned>(version)));
        WriteFile(dir / "assets/same.txt", std::string(3000, 's'));
        // The JSON library turns a braced list of pairs with text keys into an object and other
        // lists into arrays. The bundles therefore become an array of three objects, and
        // {"text.txt"} an array with one entry.
        nlohmann::json j = {{"package", "DefaultPackage"},
                            {"version", std::to_string(version)},
                            {"assets", "assets"},
                            {"scramble", {{"streamKey", "0x5A"}}},
                            {"bundles",
                             {{{"name", "text"}, {"assets", {"text.txt"}}, {"scramble", "stream"}},
                              {{"name", "noise"}, {"assets", {"noise.bin"}}},
                              {{"name", "same"}, {"assets", {"same.txt"}}}}}};
        WriteFile(dir / "pack.json", j.dump());
        PackBuilder::Options o;
        o.description = dir / "pack.json";
        o.privateKeyPem = TestPrivateKey();
        o.serverRoot = root;
        o.bases = std::move(bases);
        o.threads = threads;
        return PackBuilder::Build(o);
    }
    fs::path dir;
};

// Opens the format 3 manifest of the version that the root currently names, checking on the way
// that the version file tells the truth about it. The result is the newest build's manifest, so
// call this after the build of interest.
std::shared_ptr<const PackageManifest> Manifest3Of(const fs::path& root) {
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto v = VersionFile::Open(Files::ReadBytes(root / "DefaultPackage.version"), key, "DefaultPackage");
    EXPECT_TRUE(v.manifest3);
    auto bytes = Files::ReadBytes(root / v.manifest3->file);
    EXPECT_EQ(bytes.size(), v.manifest3->size);
    EXPECT_EQ(Engine::Sha256::Of(bytes), v.manifest3->sha256);
    auto m = PackageManifest::Open(bytes, key, "DefaultPackage", v.version);
    // The recorded body size must be that of the unpacked manifest body. It is a separate value
    // from the size of the compressed file, which was checked above.
    EXPECT_EQ(SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, bytes, key, "m").bodySize,
              v.manifest3->bodySize);
    // The format-2 forms list the same bundles with the same stored sizes and digests.
    auto plain =
        PackageManifest::Open(Files::ReadBytes(root / v.manifestFile), key, "DefaultPackage", v.version);
    EXPECT_EQ(plain->format(), 2u);
    auto plainDraft = plain->ToDraft();
    auto draft3 = m->ToDraft();
    // Switching the format makes Body leave out the transfer forms and deltas. What remains must
    // equal the format 2 manifest byte for byte, so readers of either format see the same bundles.
    draft3.format = PackageManifest::kFormat;
    EXPECT_EQ(draft3.Body(), plainDraft.Body());
    return m;
}

// Unpacks a single frame that must give the stated number of bytes. For a delta, the reference is
// the old file it was made against; a plain compressed bundle needs none.
std::vector<uint8_t> Decoded(const std::vector<uint8_t>& frame, uint64_t size,
                             std::span<const uint8_t> reference = {}) {
    ZstdDecoder d(size, reference);
    std::vector<uint8_t> out;
    // The decoder may hand over its output in several pieces, so each one is appended. The default
    // status returned here means success and lets decoding go on. Finish is checked separately, as
    // a frame that breaks off could still feed without an error.
    auto s = d.Feed(frame, [&](std::span<const uint8_t> p) {
        out.insert(out.end(), p.begin(), p.end());
        return AssetStatus{};
    });
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(d.Finish().ok());
    return out;
}

TEST(PackBuilderTest, CompressesBundlesAndMakesDeltasFromBases) {
    TempDir t;
    TransferPack pack(t.path());
    auto root = t / "root";
    auto r1 = pack.Build(1, root);
    EXPECT_EQ(r1.compressedCount, 2u);  // text and same; noise would not shrink
    // The copy has to be taken before version 2 is built, because that build makes the root's
    // version file name version 2. The copy keeps naming version 1 and so can serve as a base by
    // folder.
    fs::copy(root, t / "kept1", fs::copy_options::recursive);
    pack.Build(2, root);
    // Bases in both forms: a kept copy of a root, and a manifest file inside the root itself (version 2
    // holds the same "same" bundle and other versions of the rest).
    std::vector<fs::path> bases = {t / "kept1", root / "DefaultPackage_2.manifest"};
    auto r3 = pack.Build(3, root, bases);
    auto m = Manifest3Of(root);

    auto text = *m->FindBundle("text");
    auto stored = Files::ReadBytes(root / text.FilePath());
    ASSERT_TRUE(text.compressed);
    auto zst = Files::ReadBytes(root / text.CompressedFilePath());
    EXPECT_EQ(zst.size(), text.transferSize);
    EXPECT_EQ(Engine::Sha256::Of(zst), text.transferSha256);
    EXPECT_LT(zst.size() * 5, stored.size());
    // Unpacking gives the stored file, which for this bundle is the scrambled form. Compression is
    // thus applied after scrambling. It still works well, since XOR with one fixed byte keeps the
    // repetitions in the text.
    EXPECT_EQ(Decoded(zst, text.size), stored);
    // One delta from each older version of it, each giving the new file from the old one.
    auto deltas = m->deltasOf(*m->FindBundleIndex("text"));
    ASSERT_EQ(deltas.size(), 2u);
    // The deltas come in the order in which the bases were given, so index k stands for the same
    // version in both lists.
    for (size_t k = 0; k < 2; ++k) {
        auto base = PackBase::Load(bases[k], "DefaultPackage", *Ed25519::ParsePublicKey(TestPublicKey()));
        auto old = *base.Find("text");
        EXPECT_EQ(deltas[k].baseSha256, old.sha256);
        EXPECT_EQ(deltas[k].baseSize, old.size);
        auto delta = Files::ReadBytes(root / deltas[k].FilePath());
        EXPECT_EQ(delta.size(), deltas[k].size);
        EXPECT_EQ(Engine::Sha256::Of(delta), deltas[k].sha256);
        EXPECT_LT(delta.size() * 4, zst.size());
        // The delta is decoded against the old stored file, scrambled as it is, and must give the
        // new stored file exactly. A client can therefore apply it to the file in its cache
        // without unscrambling anything.
        EXPECT_EQ(Decoded(delta, text.size, Files::ReadBytes(base.FileOf(old))), stored);
    }
    // Noise: stored plain, as compression gains nothing, and no delta, as its versions share nothing.
    auto noise = *m->FindBundle("noise");
    EXPECT_FALSE(noise.compressed);
    EXPECT_EQ(noise.TransferFilePath(), noise.FilePath());
    EXPECT_FALSE(fs::exists(root / noise.CompressedFilePath()));
    EXPECT_TRUE(m->deltasOf(*m->FindBundleIndex("noise")).empty());
    EXPECT_TRUE(m->deltasOf(*m->FindBundleIndex("same")).empty());  // unchanged: nothing to send

    // The report: from either base two bundles changed, one comes by delta.
    ASSERT_EQ(r3.bases.size(), 2u);
    EXPECT_EQ(r3.bases[0].version, "1");
    EXPECT_EQ(r3.bases[1].version, "2");
    // "text" and "noise" changed, "same" did not. Without deltas an update costs the compressed
    // text plus the whole noise. With them it costs the small text delta plus the whole noise, so
    // the total lies above the noise alone and below the full figure.
    for (auto& b : r3.bases) {
        EXPECT_EQ(b.changedBundles, 2u);
        EXPECT_EQ(b.deltas, 1u);
        EXPECT_EQ(b.fullBytes, zst.size() + noise.size);
        EXPECT_LT(b.deltaBytes, b.fullBytes);
        EXPECT_GT(b.deltaBytes, noise.size);
    }
    EXPECT_EQ(r3.deltaCount, 2u);
    EXPECT_EQ(r3.deltaBytes, deltas[0].size + deltas[1].size);
    // The transfer total covers one full download of the three bundles, each in the form it
    // travels in. Deltas are counted apart from it.
    EXPECT_EQ(r3.transferBytes, zst.size() + noise.size + m->FindBundle("same")->transferSize);

    // The same bytes from another build machine's copy, on one thread or many.
    fs::copy(t / "kept1", t / "other1", fs::copy_options::recursive);
    for (unsigned threads : {1u, 7u}) {
        auto again = t / ("again" + std::to_string(threads));
        // Each repeat starts from the version 1 root and then builds versions 2 and 3, as the
        // first run did. The snapshots compare whole folders, so the files of all three versions
        // must be present.
        fs::copy(t / "kept1", again, fs::copy_options::recursive);
        TransferPack p2(t / ("src" + std::to_string(threads)));
        p2.Build(2, again);
        p2.Build(3, again, {t / "other1", again / "DefaultPackage_2.manifest"}, threads);
        EXPECT_EQ(Snapshot(again), Snapshot(root)) << threads << " threads";
    }
}

TEST(PackBuilderTest, RefusesBasesItCannotTrust) {
    TempDir t;
    TransferPack pack(t.path());
    auto root = t / "root";
    pack.Build(1, root);
    auto key = *Ed25519::ParsePublicKey(TestPublicKey());
    auto m1 = PackageManifest::Open(Files::ReadBytes(root / "DefaultPackage_1.manifest"), key,
                                    "DefaultPackage", "1");
    fs::copy(root, t / "damaged", fs::copy_options::recursive);
    // The manifest and its signature stay valid here; only the bundle's content differs. The
    // builder must therefore check the bundle files of a base and not just its manifest.
    WriteFile(t / "damaged" / m1->FindBundle("text")->FilePath(), "not the bundle");
    fs::copy(root, t / "foreign", fs::copy_options::recursive);
    auto other = Ed25519::Generate();
    auto plain = Files::ReadBytes(root / "DefaultPackage_1.manifest");
    // Takes the genuine body and signs it with another key, so that the signature is the one thing
    // wrong with this base.
    auto body = SignedFile::Open(SignedFile::Kind::Manifest, plain, key, "m");
    auto resigned = SignedFile::Seal(SignedFile::Kind::Manifest, body, other.privatePem);
    WriteFile(t / "foreign/DefaultPackage_1.manifest", std::string(resigned.begin(), resigned.end()));
    // This copy has a valid signature and intact content, but its name lacks the package and
    // version that a manifest file has to carry.
    fs::copy(root / "DefaultPackage_1.manifest", t / "renamed.manifest");
    struct Case {
        const char* name;
        fs::path base;
        const char* error;
    } cases[] = {
        {"damaged bundle", t / "damaged", "does not have the size and SHA-256 of its manifest"},
        {"other key", t / "foreign/DefaultPackage_1.manifest", "bad signature"},
        {"renamed manifest", t / "renamed.manifest", "not a manifest file named by its version"},
        {"no publication", t / "assets", "cannot"},
    };
    for (auto& c : cases) {
        // Each case builds into an output root of its own, so that what one attempt may leave
        // behind can't affect the next.
        ExpectAssetError([&] { pack.Build(2, t / ("out-" + std::string(c.name)), {c.base}); }, c.error,
                         c.name);
    }
}

// Waits for the tool to end and returns its exit code. What the tool printed goes to the log,
// which the tests read afterwards.
int RunTool(const std::vector<std::string>& args, const fs::path& log) {
    ChildProcess p(args, log);
    return p.Wait();
}

TEST(RespackTest, KeygenBuildAndInspectFromTheCommandLine) {
    TempDir t;
    PackFixture pf(t.path());
    // Three MiB of art data is enough for the progress output to count in whole MiB; the "3 of 3
    // MiB" expected below depends on this size.
    pf.artBytes = 3 << 20;
    pf.Build("1.0.0");  // writes the assets and the description
    std::string respack = (BuildDir() / "bin/respack").string();
    ASSERT_EQ(RunTool({respack, "keygen", "--out", (t / "keys/pack").string()}, t / "keygen.log"), 0)
        << ReadFile(t / "keygen.log");
    EXPECT_EQ(fs::status(t / "keys/pack.key").permissions() & fs::perms::others_read, fs::perms::none);
    // A second run with the same name must fail. Replacing an existing private key would leave
    // nobody able to sign for clients that hold the old public key.
    EXPECT_NE(RunTool({respack, "keygen", "--out", (t / "keys/pack").string()}, t / "again.log"), 0);
    for (const char* out : {"one", "two"})
        ASSERT_EQ(RunTool({respack, "build", "--pack", pf.description.string(), "--key",
                           (t / "keys/pack.key").string(), "--server-root", (t / out).string(), "--version",
                           "7", "--progress"},
                          t / "build.log"),
                  0)
            << ReadFile(t / "build.log");
    // Ed25519 signatures are deterministic, so two builds with the same key and input agree in
    // their signed files too, not just in the bundles.
    EXPECT_EQ(Snapshot(t / "one"), Snapshot(t / "two"));
    EXPECT_NE(ReadFile(t / "build.log").find("100% (3 of 3 MiB)"), std::string::npos)
        << ReadFile(t / "build.log");
    ASSERT_EQ(RunTool({respack, "inspect", (t / "one/DefaultPackage_7.manifest").string(),
                       "--public-key-file", (t / "keys/pack.pub").string()},
                      t / "inspect.log"),
              0);
    // Parsing the whole log as JSON also requires that inspect prints nothing besides its JSON
    // document.
    auto shown = nlohmann::json::parse(ReadFile(t / "inspect.log"));
    ASSERT_EQ(RunTool({respack, "inspect", (t / "one/DefaultPackage_7.manifest.zst").string(),
                       "--public-key-file", (t / "keys/pack.pub").string()},
                      t / "inspect-zst.log"),
              0)
        << ReadFile(t / "inspect-zst.log");
    EXPECT_EQ(nlohmann::json::parse(ReadFile(t / "inspect-zst.log")), shown);
    EXPECT_EQ(shown["bundles"][0]["scramble"], "stream");
    // Comparing the whole object also fails if an entry gains or loses a member, so a new field in
    // the output of inspect has to be added here.
    nlohmann::json dllEntry = {
        {"location", "Assets/ABHotDlls/GameApp.dll.bytes"},
        {"bundle", "hotdll"},
        {"sha256", Sha256Hex(ReadFile(pf.assets / "Assets/ABHotDlls/GameApp.dll.bytes"))}};
    EXPECT_EQ(shown["assets"][0], dllEntry);
    EXPECT_EQ(shown["assets"].size(), 6u);
    // The test key is not the one this root is signed with.
    EXPECT_NE(RunTool({respack, "inspect", (t / "one/DefaultPackage.version").string(), "--public-key",
                       TestPublicKey()},
                      t / "inspect2.log"),
              0);
    EXPECT_NE(ReadFile(t / "inspect2.log").find("bad signature"), std::string::npos);
}

TEST(FileStreamTest, ReadsSlicesAndStopsAtTheEnd) {
    TempDir t;
    WriteFile(t / "f", std::string(2500, 'a'));
    XorStream s((t / "f").string(), 0x01);
    // The buffer is smaller than the file on purpose: 2500 bytes come as 1024, 1024 and 452. The
    // end of the file then shows as a read of 0 bytes, not as an error.
    std::vector<uint8_t> buf(1024, 0);
    EXPECT_EQ(s.Read(buf, 0, 1024), 1024);
    EXPECT_EQ(s.Read(buf, 0, 1024), 1024);
    EXPECT_EQ(s.Read(buf, 0, 1024), 452);  // the last, short slice
    EXPECT_EQ(buf[0], 'a' ^ 0x01);
    EXPECT_EQ(s.Read(buf, 0, 1024), 0);
    // Offset 1000 plus 100 bytes would run past the 1024-byte buffer. This is refused even though
    // the stream is at its end and would have nothing to write.
    EXPECT_THROW(s.Read(buf, 1000, 100), AssetError);
    s.Seek(-10, SeekOrigin::End);
    EXPECT_EQ(s.Read(buf, 0, 1024), 10);
    EXPECT_THROW(FileStream((t / "missing").string(), FileMode::Open), AssetError);
}

// The digest taken while a buffer fills is the buffer's, however it is filled; a digest abandoned
// before the buffer is full stops its helper.
TEST(FillingDigestTest, GivesTheBuffersDigestHoweverItFills) {
    // The 17 extra bytes make the length no multiple of the 64-byte SHA-256 block, so the digest
    // has to handle a partial last block.
    std::vector<uint8_t> buffer(3 * 1024 * 1024 + 17);
    // The first term alone would repeat after 256 bytes, and pieces hashed in the wrong order
    // could then go unnoticed. The second term shifts the pattern every 4099 bytes.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 31 + i / 4099);
    const std::vector<std::vector<size_t>> fills = {
        {buffer.size()},                                 // at once
        {1, 2, 1 << 20, (1 << 20) + 5, buffer.size()},   // in uneven pieces
        {100, 100, 4096, buffer.size(), buffer.size()},  // the same mark twice
    };
    for (const auto& marks : fills) {
        Assets::FillingDigest digest(buffer);
        // A mark is the total number of bytes filled so far, not the length of the latest piece.
        // Marks therefore never go down, and repeating one adds nothing.
        for (size_t mark : marks) digest.Filled(mark);
        EXPECT_EQ(digest.Finish(), Engine::Sha256::Of(buffer)) << marks.size() << " marks";
    }
    {
        // An empty buffer is full from the start, and its digest is the regular SHA-256 of no
        // data.
        Assets::FillingDigest empty(std::span<const uint8_t>{});
        empty.Filled(0);
        EXPECT_EQ(empty.Finish(), Engine::Sha256::Of({}));
    }
    for (size_t mark : {size_t{0}, size_t{1000}}) {
        Assets::FillingDigest abandoned(buffer);
        abandoned.Filled(mark);
    }  // destroyed unfinished: returns rather than waiting for bytes that never come
}

// Reads larger than the stream's buffer bypass it; mixed with small ones, seeks and the end of the
// file, every read gives the file's bytes at the stream's position.
TEST(FileStreamTest, LargeAndSmallReadsGiveTheBytesAtThePosition) {
    TempDir t;
    std::string content(10000, '\0');
    // The second term shifts the pattern every 251 bytes, so a read from a wrong position, such as
    // one off by 256, gives other bytes than expected.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(t / "f", content);
    struct Step {
        int64_t seek;  // -1: read on from where the last read ended
        int count;
        int expected;
    };
    // In the second case 3 and 9000 bytes leave 997 of the 10000, so a read of 5000 comes back
    // short. In the last case a read at 5000 gets the remaining 5000 bytes, the next gets 0, and a
    // seek back to 100 must make reading work again after the end was reached.
    const std::vector<std::vector<Step>> cases = {
        {{-1, 10000, 10000}},                                  // one read of the whole file
        {{-1, 3, 3}, {-1, 9000, 9000}, {-1, 5000, 997}},       // a buffered part, then past it
        {{-1, 4096, 4096}, {-1, 100, 100}, {-1, 4096, 4096}},  // exactly the buffer's size
        {{5000, 6000, 5000}, {-1, 10, 0}, {100, 20, 20}, {-1, 8000, 8000}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        FileStream s((t / "f").string(), FileMode::Open, FileAccess::Read, FileShare::Read, 4096, false);
        int64_t at = 0;
        for (const auto& step : cases[c]) {
            if (step.seek >= 0) at = s.Seek(step.seek, SeekOrigin::Begin);
            // Leaves one spare byte on each side of the target range. Both must still hold 0xEE
            // after the read, which shows that it wrote nothing outside the offset and count it
            // was given.
            std::vector<uint8_t> buf(static_cast<size_t>(step.count) + 2, 0xEE);
            ASSERT_EQ(s.Read(buf, 1, step.count), step.expected) << "at " << at;
            EXPECT_EQ(std::string(buf.begin() + 1, buf.begin() + 1 + step.expected),
                      content.substr(static_cast<size_t>(at), static_cast<size_t>(step.expected)));
            EXPECT_EQ(buf[0], 0xEE);
            EXPECT_EQ(buf.back(), 0xEE);
            at += step.expected;
            // The position counts the bytes handed to the caller. What the stream has read ahead
            // into its own buffer must not show here.
            EXPECT_EQ(s.Position(), at);
        }
    }
}

}  // namespace
}  // namespace AssetTest
