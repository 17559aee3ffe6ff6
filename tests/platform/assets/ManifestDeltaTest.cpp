// Manifest deltas: an update fetches the delta of the new manifest against the one the device
// holds when the version file offers one, and the compressed manifest when there is none or it
// fails; respack writes them.
#include <algorithm>

#include "AssetFixture.h"
#include "platform/assets/Files.h"
#include "platform/assets/ManifestDelta.h"
#include "platform/assets/ManifestSource.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/engine/Hex.h"
#include "platform/engine/Log.h"

namespace AssetTest {
namespace {

using Assets::ManifestSource;
using Assets::SignedFile;
using Assets::VersionFile;

// The helpers edit the publication in pack.server, never the device, so a test spoils the root
// first and then lets a package update from it. Every edit of the version file goes through
// Republish, which signs it again. The update then gets past the signature and fails, if at all,
// at the delta.
class ManifestDeltaTest : public AssetFixture {
  protected:
    fs::path VersionPath() const { return pack.server / "DefaultPackage.version"; }
    Assets::Ed25519::PublicKey Key() const { return *Assets::Ed25519::ParsePublicKey(TestPublicKey()); }
    // Reads the disk on every call. A copy taken before a Build or Republish does not follow it,
    // so tests call this again after each one.
    VersionFile Offered() const {
        return VersionFile::Open(Assets::Files::ReadBytes(VersionPath()), Key(), "DefaultPackage");
    }
    // Signs the root's version file anew after `change`, as a build machine would.
    void Republish(const std::function<void(VersionFile&)>& change) {
        VersionFile v = Offered();
        change(v);
        auto sealed = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
        WriteFile(VersionPath(), std::string(sealed.begin(), sealed.end()));
    }
    // Writes `bytes` as the delta of every entry, which the version file then names.
    void ReplaceDeltas(const std::vector<uint8_t>& bytes) {
        Republish([&](VersionFile& v) {
            // The digest is set before the name because the name is derived from it. The target
            // size and digest stay as respack wrote them, so the new bytes pass the download check
            // and are judged by what they give.
            for (auto& d : v.manifestDeltas) {
                d.size = bytes.size();
                d.sha256 = Engine::Sha256::Of(bytes);
                d.file = VersionFile::ManifestDeltaFileName(v.package, v.version, d.sha256);
                WriteFile(pack.server / d.file, std::string(bytes.begin(), bytes.end()));
            }
        });
    }
    // The update's warnings, by the update.
    std::vector<std::string> UpdateAndWarnings(const std::shared_ptr<Assets::ResourcePackage>& pkg,
                                               std::string& version) {
        std::vector<std::string> warnings;
        Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler listen(
            [&](const std::string& text, const std::string&, Engine::LogType t) {
                if (t == Engine::LogType::Warning) warnings.push_back(text);
            });
        Engine::Log::messageReceived().Add(listen);
        version = Update(pkg);
        // The handler captures a local by reference, so it has to be removed before this function
        // returns.
        Engine::Log::messageReceived().Remove(listen);
        return warnings;
    }
    // The bodies of version v's manifest on the root: format 2 (the plain file) and format 3.
    std::vector<std::vector<uint8_t>> BodiesOf(const std::string& v) const {
        auto third =
            Assets::Files::ReadBytes(pack.server / VersionFile::Manifest3FileName("DefaultPackage", v));
        // Callers index the result: [0] is the format 2 body, [1] the format 3 body. Keep the
        // order.
        return {
            SignedFile::Open(
                SignedFile::Kind::Manifest,
                Assets::Files::ReadBytes(pack.server / VersionFile::ManifestFileName("DefaultPackage", v)),
                Key(), "m"),
            SignedFile::Body(SignedFile::OpenEnvelope(SignedFile::Kind::Manifest, third, Key(), "m3"), "m3")};
    }
    // The device uses the root's manifest of v in the form this build fetches (format 3).
    void ExpectActiveIsTheRoots(const std::shared_ptr<Assets::ResourcePackage>& pkg, const std::string& v) {
        EXPECT_EQ(pkg->ActiveVersion(), v);
        // Writing the manifest out again and comparing whole bodies catches a difference in any
        // entry, not just in the version.
        EXPECT_EQ(pkg->ActiveManifest()->ToDraft().Body(), BodiesOf(v)[1]);
    }
};

TEST_F(ManifestDeltaTest, AnUpdateFetchesTheDeltaAgainstTheManifestTheDeviceHolds) {
    pack.Build("1.0.0");
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    pack.Build("2.0.0");
    const VersionFile offered = Offered();
    ASSERT_TRUE(offered.manifest3);
    // The device holds 1.0.0 in format 3, as this build fetched it.
    const VersionFile::Delta* delta =
        offered.ManifestDeltaFrom("1.0.0", Engine::Sha256::Of(pkg->ActiveManifest()->ToDraft().Body()));
    // The lookup takes the version and the digest of the body held. Null here would mean that
    // respack offered no delta for the format 3 form of 1.0.0.
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(delta->file, VersionFile::ManifestDeltaFileName("DefaultPackage", "2.0.0", delta->sha256));
    EXPECT_EQ(Assets::Files::ReadBytes(pack.server / delta->file).size(), delta->size);
    EXPECT_LT(delta->size, offered.manifest3->size);

    // The counter is reached through a static call and other tests may have raised it, so only its
    // change is compared.
    const uint64_t fallbacks = ManifestSource::DeltaFallbacks();
    std::string version;
    auto warnings = UpdateAndWarnings(pkg, version);
    ASSERT_EQ(version, "2.0.0") << lastError;
    // The message after << is evaluated only when the check fails, so warnings[0] is not read from
    // an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    EXPECT_EQ(server.Count(".delta"), 1);
    // The pattern carries the version because the same server also served the first update, to
    // 1.0.0.
    EXPECT_EQ(server.Count("2.0.0.manifest3.zst"), 0);
    EXPECT_EQ(server.Count("2.0.0.manifest.zst"), 0);
    EXPECT_EQ(ManifestSource::DeltaFallbacks(), fallbacks);
    ExpectActiveIsTheRoots(pkg, "2.0.0");
    // The cache holds the plain file the delta gave, which the next start opens.
    EXPECT_EQ(Sha256Hex(ReadFile(cacheDir() / "manifests" / "DefaultPackage_2.0.0.manifest")),
              Engine::Hex::Encode(delta->targetSha256));
    ASSERT_TRUE(Download(pkg->CreateDownloaderForAll(10, 0))->Succeeded());
    EXPECT_EQ(RawText(pkg, "Common/base.txt"), "base 2.0.0");
}

// Whatever goes wrong with a delta, the update fetches the compressed manifest instead, logs why
// and counts it; a delta for a base the device does not hold is not even asked for.
TEST_F(ManifestDeltaTest, AnUnusableDeltaFallsBackToTheCompressedManifest) {
    // Each spoil runs after the new version is built and before the update. A fallback may be
    // counted without a fetch, when an entry names the device's version but another digest. With
    // no entry for that version nothing is counted, and a null says means no warning is expected.
    struct Case {
        const char* name;
        std::function<void(FaultServer&)> spoil;
        int deltaFetches;
        bool counted;
        const char* says;
    };
    const Case cases[] = {
        {"damaged in transit", [](FaultServer& s) { s.Add({.match = ".delta", .corrupt = true}); }, 1, true,
         "does not match the size and SHA-256 of the version file"},
        {"gives another file",
         [this](FaultServer&) {
             // The random target has exactly the length the version file names, so it passes the
             // size check and only its digest gives it away.
             const auto target = Offered().manifestDeltas.at(0).targetSize;
             ReplaceDeltas(Assets::ManifestDelta::Make(ToBytes(RandomBytes(target, 11)), {}, 3, 1));
         },
         1, true, "gives a manifest that does not match the SHA-256 of the version file"},
        {"not a zstd frame", [this](FaultServer&) { ReplaceDeltas(ToBytes("not a frame at all")); }, 1, true,
         "manifest delta of DefaultPackage_4.0.0 from 3.0.0"},
        {"its base is another manifest of the device's version",
         [this](FaultServer&) {
             // One flipped bit leaves the version matching and the digest not, so the delta is
             // refused before it is requested.
             Republish([](VersionFile& v) {
                 for (auto& d : v.manifestDeltas) d.baseSha256[0] ^= 1;
             });
         },
         0, true, "starts from another manifest of that version than this device's"},
        {"no delta from the device's version",
         [this](FaultServer&) {
             Republish([](VersionFile& v) {
                 for (auto& d : v.manifestDeltas) d.baseVersion = "0.9.0";
             });
         },
         0, false, nullptr},
        {"a root from before deltas",
         [this](FaultServer&) { Republish([](VersionFile& v) { v.manifestDeltas.clear(); }); }, 0, false,
         nullptr},
    };
    // One device, updated once per case to the next version.
    pack.Build("1.0.0");
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    // Versions follow the order of the cases: the first is 2.0.0, the third 4.0.0 from 3.0.0. The
    // third case expects that very text in its warning, so a case inserted before it changes the
    // message.
    int next = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string v = std::to_string(next++) + ".0.0";
        pack.Build(v);
        // Must follow Build, which writes the version file and deltas that most cases alter.
        c.spoil(server);
        const uint64_t fallbacks = ManifestSource::DeltaFallbacks();
        // One server lives through all the cases, so requests are measured as differences from
        // here.
        const int deltas = server.Count(".delta"), compressed = server.Count(".manifest3.zst");
        std::string version;
        auto warnings = UpdateAndWarnings(pkg, version);
        // Drops the fault rule of this case so that it does not spoil the next one. The request
        // counts have to survive this, as they are read below.
        server.Clear();
        ASSERT_EQ(version, v) << lastError;
        EXPECT_EQ(server.Count(".delta") - deltas, c.deltaFetches);
        EXPECT_EQ(server.Count(".manifest3.zst") - compressed, 1);
        EXPECT_EQ(ManifestSource::DeltaFallbacks(), fallbacks + (c.counted ? 1 : 0));
        if (c.says) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find("fetched whole instead"), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
        // Also sets up the next case: the device now holds v in format 3, the base that the next
        // build's delta starts from.
        ExpectActiveIsTheRoots(pkg, v);
    }
}

TEST_F(ManifestDeltaTest, RespackWritesDeltasAgainstTheLastFewVersionsOfTheRoot) {
    pack.manifestDeltaBases = 2;
    pack.Build("1.0.0");
    EXPECT_TRUE(Offered().manifestDeltas.empty()) << "a new root has no earlier manifest";
    pack.Build("2.0.0");
    pack.Build("3.0.0");
    pack.Build("4.0.0");
    auto v = Offered();
    std::vector<std::string> bases;
    // A version can appear more than once, as each of its two body formats can be a base. Only
    // repeats are dropped and the order is kept, since the check below expects the newest base
    // first.
    for (auto& d : v.manifestDeltas)
        if (std::find(bases.begin(), bases.end(), d.baseVersion) == bases.end())
            bases.push_back(d.baseVersion);
    EXPECT_EQ(bases, (std::vector<std::string>{"3.0.0", "2.0.0"}));
    // Each one turns the base body it names (either form of that version) into the plain signed
    // file of the new version's format-3 body.
    for (auto& d : v.manifestDeltas) {
        SCOPED_TRACE(d.baseVersion);
        auto forms = BodiesOf(d.baseVersion);
        auto base = std::find_if(forms.begin(), forms.end(),
                                 [&](auto& b) { return Engine::Sha256::Of(b) == d.baseSha256; });
        // Has to stop the test on failure, because base is dereferenced next.
        ASSERT_NE(base, forms.end());
        std::vector<uint8_t> out;
        ASSERT_TRUE(Assets::ManifestDelta::Apply(Assets::Files::ReadBytes(pack.server / d.file), *base,
                                                 d.targetSize, "d", out));
        EXPECT_EQ(Engine::Sha256::Of(out), d.targetSha256);
        EXPECT_EQ(SignedFile::Open(SignedFile::Kind::Manifest, out, Key(), "target"), BodiesOf("4.0.0")[1]);
    }
    // The root still holds four earlier versions here, so the empty list comes from the setting
    // and not from a lack of bases.
    pack.manifestDeltaBases = 0;
    pack.Build("5.0.0");
    EXPECT_TRUE(Offered().manifestDeltas.empty());

    // A publication kept elsewhere (--base) is a base too, ahead of the root's own.
    const fs::path kept = tmp / "kept";
    // Moving the whole root away leaves no earlier manifest at pack.server, so the base can only
    // come from basePaths.
    fs::rename(pack.server, kept);
    pack.manifestDeltaBases = 1;
    pack.basePaths = {kept / VersionFile::ManifestFileName("DefaultPackage", "2.0.0")};
    pack.Build("6.0.0");
    auto six = Offered();
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(six.manifestDeltas.empty());
    for (auto& d : six.manifestDeltas) EXPECT_EQ(d.baseVersion, "2.0.0");
}

TEST(ManifestDelta, GivesItsTargetFromItsBaseOnlyAndNoMoreThanTheSignedSize) {
    // Large enough that the frame is made of matches into its base.
    std::string base = RandomBytes(1 << 20, 3), target = base;
    // Replaces 64 bytes with as many, so offsets stay aligned with the base. With the 1000
    // appended below, the target has 1064 new bytes in 1,049,576. They are random and hardly
    // compress, so the 4096 limit holds only if the rest is taken from the base.
    target.replace(1000, 64, RandomBytes(64, 4));
    target += RandomBytes(1000, 5);
    const auto delta = Assets::ManifestDelta::Make(ToBytes(target), ToBytes(base), 9, 1);
    EXPECT_LT(delta.size(), 4096u);
    struct Case {
        const char* name;
        std::string base;
        uint64_t size;
        bool gives;
    };
    std::string otherBase = base;
    // Flips one bit far from the replaced bytes, in a stretch the target shares with the base.
    otherBase[500000] ^= 1;
    for (const Case& c :
         {Case{"its base", base, target.size(), true}, Case{"another base", otherBase, target.size(), false},
          Case{"a smaller signed size", base, target.size() - 1, false},
          Case{"a larger signed size", base, target.size() + 1, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        // A refusal comes back as a status, not an exception, and out is compared only on success.
        auto status = Assets::ManifestDelta::Apply(delta, ToBytes(c.base), c.size, "the delta", out);
        EXPECT_EQ(status.ok(), c.gives) << status.message();
        if (c.gives) EXPECT_EQ(out, ToBytes(target));
        if (!c.gives) EXPECT_EQ(status.kind(), Assets::AssetErrorKind::Damaged);
    }
}

TEST(ManifestDelta, VersionFilesWithAndWithoutDeltasAreReadAndBadDeltaEntriesRefused) {
    VersionFile v = SampleVersionFile("DefaultPackage", "2.0.0", 1000);
    auto roundTrip = [](const VersionFile& f) {
        auto body = f.Body();
        return VersionFile::ParseBody(body, "v");
    };
    EXPECT_TRUE(roundTrip(v).manifestDeltas.empty());
    VersionFile::Delta d{"1.0.0", {}, {}, 77, {}, 1234, {}};
    // Makes the delta's own digest differ from the base digest, which is left as {}. The lookups
    // below can then tell a matching base digest from a wrong one.
    d.sha256[0] = 9;
    d.file = VersionFile::ManifestDeltaFileName("DefaultPackage", "2.0.0", d.sha256);
    v.manifestDeltas = {d};
    auto back = roundTrip(v);
    ASSERT_EQ(back.manifestDeltas.size(), 1u);
    EXPECT_EQ(back.manifestDeltas[0].file, d.file);
    EXPECT_EQ(back.manifestDeltas[0].size, 77u);
    EXPECT_EQ(back.manifestDeltas[0].targetSize, 1234u);
    // The pointer returned points into back.manifestDeltas, so it is good only while that vector
    // lives unchanged.
    EXPECT_EQ(back.ManifestDeltaFrom("1.0.0", {}), &back.manifestDeltas[0]);
    EXPECT_EQ(back.ManifestDeltaFrom("1.0.0", d.sha256), nullptr);
    EXPECT_EQ(back.ManifestDeltaFrom("1.0.1", {}), nullptr);
    // Asks by version alone, so it holds even for a digest that ManifestDeltaFrom would turn down.
    EXPECT_TRUE(back.HasManifestDeltaFrom("1.0.0"));

    struct Bad {
        const char* name;
        std::function<void(VersionFile::Delta&)> spoil;
    };
    // Each case spoils one field of an otherwise good entry. Changing the digest alone is enough,
    // because the file name was derived from the old one.
    for (const Bad& b : {Bad{"a file outside the root", [](auto& e) { e.file = "../" + e.file; }},
                         Bad{"a file of another digest", [](auto& e) { e.sha256[1] ^= 1; }},
                         Bad{"an unsafe base", [](auto& e) { e.baseVersion = "../1"; }}}) {
        SCOPED_TRACE(b.name);
        VersionFile w = v;
        b.spoil(w.manifestDeltas[0]);
        // Written outside EXPECT_THROW, so that only a refusal by ParseBody can satisfy it.
        auto body = w.Body();
        EXPECT_THROW(VersionFile::ParseBody(body, "v"), Assets::AssetError);
    }
}

}  // namespace
}  // namespace AssetTest
