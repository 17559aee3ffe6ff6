// Faults on the way: each fails its operation with a clear error, after the retries where they
// apply, and leaves the cache as it was.
#include <fstream>

#include "AssetFixture.h"
#include "platform/assets/ByteWriter.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/Files.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"

namespace AssetTest {
namespace {

using Assets::SignedFile;

// Base for the tests below. Settings of `pack` have to be made before this SetUp runs, because it
// builds version 1.0.0 from them; a later change needs a new Build.
class FaultTest : public AssetFixture {
  protected:
    void SetUp() override {
        AssetFixture::SetUp();
        pack.Build("1.0.0");
    }
    // Path of the art bundle relative to the cache folder, read from the server's signed 1.0.0
    // manifest. It needs no package, and it stays the 1.0.0 path when a test builds a later
    // version.
    std::string artPath() {
        auto m = Assets::PackageManifest::Open(
            Assets::Files::ReadBytes(pack.server / "DefaultPackage_1.0.0.manifest"),
            *Assets::Ed25519::ParsePublicKey(TestPublicKey()), "DefaultPackage", "1.0.0");
        return m->FindBundle("art")->FilePath();
    }
};

// One row of the fault table. The rule comes without a `match`, which the test fills in, so that a
// row tells just what goes wrong and not where.
struct BundleFault {
    const char* name;
    FaultRule rule;
    // Tries after the first one, so `requests` is one more in each row: ServerError has 2 retries
    // and expects 3 requests.
    int retries;
    // Takes a ResetServer in place of the fault rule, which stays at its defaults in that row.
    bool reset;
    const char* error;
    int requests;  // how many times the bundle is asked for
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failing case then shows its name in place of the raw bytes of the parameter.
void PrintTo(const BundleFault& f, std::ostream* os) {
    *os << f.name;
}

// The server file that a partial download in the cache's temp folder is a part of.
fs::path TransferFileOf(const fs::path& server, const fs::path& temp, const fs::path& cacheTemp) {
    auto rel = fs::relative(temp, cacheTemp).generic_string();
    // sizeof counts the closing zero of the literal, so ".part" is 6 and 6 - 1 = 5 characters go:
    // "art_x.part" (10) becomes "art_x" (5). The name must end in ".part", which the caller
    // asserts first.
    rel.resize(rel.size() - sizeof(".part") + 1);
    // Deltas have the same path below temp as on the server, while bundles lie directly in temp:
    // "deltas/x" maps to server/deltas/x, but "art_x.zst" to server/bundles/art_x.zst.
    return rel.rfind("deltas/", 0) == 0 ? server / rel : server / "bundles" / rel;
}

// Each fault, with the art bundle sent plain and sent as its compressed frame.
class BundleFaultTest : public FaultTest,
                        public ::testing::WithParamInterface<std::tuple<BundleFault, bool>> {
  protected:
    // The flag is set first because the base SetUp builds the pack; set afterwards it would have
    // no effect on the files served.
    void SetUp() override {
        pack.compressibleArt = compressed();
        FaultTest::SetUp();
    }
    bool compressed() const { return std::get<1>(GetParam()); }
};

// The package is first brought to 1.0.0 without faults and its cache recorded; the fault is added
// after that, so it can hit nothing but the bundle download.
TEST_P(BundleFaultTest, FailsWithItsErrorAndLeavesTheCache) {
    const auto& c = std::get<0>(GetParam());
    auto& faults = Keep<FaultServer>(pack.server);
    // Address and request count go through functions so that the reset case can swap both to its
    // own server while the rest of the test stays the same. The package then talks to that server,
    // and the rule added to `faults` further down meets no request.
    std::function<std::string()> url = [&] { return faults.url(); };
    std::function<int()> count = [&] { return faults.Count("/bundles/art_"); };
    if (c.reset) {
        auto& resets = Keep<ResetServer>(pack.server, "/bundles/art_", 40000);
        url = [&] { return resets.url(); };
        count = [&] { return resets.Count("/bundles/art_"); };
    }
    auto pkg = InitHost(url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto before = CacheState();
    FaultRule rule = c.rule;
    rule.match = "/bundles/art_";
    faults.Add(rule);

    // One file at a time, with the row's retries. The fault rules have no `times`, so they hold
    // for the retries too and the download has to fail in the end.
    auto d = pkg->CreateDownloader({"mainapp"}, 1, c.retries, 1);
    std::vector<std::pair<std::string, std::string>> errors;
    d->onDownloadError = [&](const std::string& f, const std::string& e) { errors.push_back({f, e}); };
    Download(d);
    EXPECT_EQ(d->Status(), Assets::OperationStatus::Failed);
    EXPECT_NE(d->Error().find(c.error), std::string::npos) << d->Error();
    EXPECT_NE(d->Error().find("bundle art"), std::string::npos) << d->Error();
    // The error is reported once per failed file, not once per try: WrongBytes asks for the bundle
    // 3 times and still gives one entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "art");
    EXPECT_EQ(count(), c.requests);
    // The reset case is left out because its requests were recorded by the other server, not by
    // `faults`.
    if (compressed() && !c.reset)
        for (auto& h : faults.hits())
            if (h.path.find("/bundles/art_") != std::string::npos)
                EXPECT_TRUE(h.path.ends_with(".zst")) << h.path;

    // Whatever was cached before is untouched and nothing half-made entered the cache; a partial
    // download that stays behind is a true prefix of the bundle, ready to resume.
    auto after = CacheState();
    // Indexing adds an empty entry for a file that vanished, which then differs from the recorded
    // value. Keys added this way are in `before`, so the loop over new files skips them.
    for (auto& [k, v] : before) EXPECT_EQ(after[k], v) << k;
    EXPECT_FALSE(after.count(artPath()));
    // Other bundles of the same download may have arrived in full before the fault ended it; such
    // new files are allowed if their size is that of their manifest entry.
    for (auto& [k, v] : after)
        if (!before.count(k)) {
            auto bytes = ReadFile(cacheDir() / k);
            // Takes the bundle name out of the cache path. "bundles/" is 8 characters, and the
            // last underscore starts the hash: in "bundles/art_1f" it is at 11, and 11 - 8 = 3
            // characters give "art". Searching from the end keeps names that have underscores
            // themselves.
            auto b = pkg->ActiveManifest()->FindBundle(k.substr(8, k.rfind('_') - 8));
            ASSERT_TRUE(b) << k;
            EXPECT_EQ(b->size, bytes.size()) << k;
        }
    // With the error code a missing temp folder gives an empty loop instead of an exception, as
    // when the failed download left nothing behind.
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(cacheDir() / "temp", ec)) {
        if (!e.is_regular_file()) continue;
        // No half-built bundle stays: a later try builds afresh.
        ASSERT_EQ(e.path().extension(), ".part") << e.path();
        auto part = ReadFile(e.path());
        auto whole = ReadFile(TransferFileOf(pack.server, e.path(), cacheDir() / "temp"));
        // Compares the start of the server's file with the whole part. A part longer than that
        // file fails as well, because compare cuts the range to what is there.
        EXPECT_EQ(whole.compare(0, part.size(), part), 0) << e.path();
    }
}

// Seven faults times two forms make 14 cases. The expected texts are fragments looked for in the
// full error, so wording around them may change.
INSTANTIATE_TEST_SUITE_P(
    Faults, BundleFaultTest,
    ::testing::Combine(
        ::testing::Values(
            BundleFault{"NotFound", FaultRule{.status = 404}, 1, false, "HTTP 404", 2},
            BundleFault{"ServerError", FaultRule{.status = 503}, 2, false, "HTTP 503", 3},
            BundleFault{"Truncated", FaultRule{.cutAfter = 40000}, 0, false, "transfer closed", 1},
            BundleFault{"Reset", FaultRule{}, 0, true, "reset", 1},
            BundleFault{"Stall", FaultRule{.cutAfter = 40000, .stall = true}, 0, false, "timed out", 1},
            BundleFault{"WrongBytes", FaultRule{.corrupt = true}, 2, false, "do not match the manifest", 3},
            BundleFault{"TooLong", FaultRule{.body = std::string(400 * 1024, 'x')}, 0, false, "more than the",
                        1}),
        ::testing::Bool()),
    [](const auto& info) {
        // Joins both parameters into a unique name of letters, such as "NotFoundPlain" or
        // "NotFoundCompressed"; GoogleTest refuses duplicates and names with spaces or dashes.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Compressed" : "Plain");
    });

// A cut transfer is resumed by range on the next try, or fetched again from its start where the
// server has no ranges; plain or compressed, small (in memory) or large (on disk).
struct Resume {
    const char* name;
    bool compressed;
    // Size of the art bundle before compression: 300 << 10 is 307,200 bytes and 3 << 20 is
    // 3,145,728, both well above the 100,000 at which the test cuts the transfer.
    size_t artBytes;
    bool noRanges;
};
class ResumeTest : public FaultTest, public ::testing::WithParamInterface<Resume> {
  protected:
    void SetUp() override {
        // Both settings go in before the base SetUp, which builds the pack from them.
        pack.compressibleArt = GetParam().compressed;
        pack.artBytes = GetParam().artBytes;
        FaultTest::SetUp();
    }
};

TEST_P(ResumeTest, CutConnectionIsResumedOnTheNextTry) {
    const auto& c = GetParam();
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    // The cut is limited to one request, so the second try can finish. The update before it ran
    // without faults.
    server.Add({.match = "/bundles/art_", .times = 1, .cutAfter = 100000, .noRanges = c.noRanges});
    // The first rule is used up by the cut request. This one has no `times` and keeps ranges off
    // for the retry, which would otherwise be answered by range and test the same as the plain
    // case.
    if (c.noRanges) server.Add({.match = "/bundles/art_", .noRanges = true});
    // One retry is just enough: the cut request and the one that completes it.
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 4, 1, 5));
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    std::vector<std::string> ranges;
    for (auto& h : server.hits())
        if (h.path.find("/bundles/art_") != std::string::npos) {
            ranges.push_back(h.range);
            EXPECT_EQ(h.path.ends_with(".zst"), c.compressed) << h.path;
        }
    // Both kinds of server see the same two requests, since the client asks for a range without
    // knowing whether it will be granted. The offset counts bytes of the form that is sent, so for
    // a compressed bundle it is a place in the .zst file.
    EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=100000-"}));
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
    // Where the server has no ranges, the first 100,000 bytes are sent again; progress must end at
    // the total and not count them twice.
    EXPECT_EQ(d->CurrentDownloadBytes(), d->TotalDownloadBytes());
    EXPECT_TRUE(Snapshot(cacheDir() / "temp").empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ResumeTest,
                         ::testing::Values(Resume{"Plain", false, 300 << 10, false},
                                           Resume{"PlainNoRanges", false, 300 << 10, true},
                                           Resume{"Compressed", true, 300 << 10, false},
                                           Resume{"CompressedNoRanges", true, 300 << 10, true},
                                           Resume{"LargeCompressed", true, 3 << 20, false},
                                           Resume{"LargeCompressedNoRanges", true, 3 << 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small bundle arrives in memory: nothing of it is on disk until all of it came and was checked.
TEST_F(FaultTest, SmallBundleReachesTheDiskOnlyWhenCheckedAndReleasesItsMemory) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    // Guards the premise: were the default art larger than this limit, the checks below would be
    // about a download that goes through a partial file.
    ASSERT_LE(pack.artBytes, Assets::DownloadWorker::kSmallFileBytes);
    // Slow enough that the loop below can stop while the transfer is still on its way.
    server.Add({.match = "/bundles/art_", .throttleUs = 20000});
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 1, 0));
    const auto art = pkg->ActiveManifest()->FindBundle("art");
    // Asks a separate store object on the same folder for the place where a partial file would be,
    // so its absence can be checked.
    fs::path temp = Assets::CacheStore(cacheDir(), "DefaultPackage").TempPath(*art);
    d->BeginDownload();
    ASSERT_TRUE(RunFrames([&] { return d->CurrentDownloadBytes() > 100000; }));
    auto worker = Assets::AssetSystem::SharedWorker();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(cacheDir() / artPath()));
    // The count already covers the full bundle size part-way through the transfer, so the memory
    // is counted for the whole file and not by what has arrived.
    EXPECT_GE(worker->HeldBytesNow(), art->size);
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    // Goes back to exactly zero, so a buffer that is not given back after success shows here.
    EXPECT_EQ(worker->HeldBytesNow(), 0u);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(RawText(pkg, "Assets/Art/big.bin"), Asset("Assets/Art/big.bin"));
}

TEST_F(FaultTest, DownloadsAtMostTheRequestedNumberOfFilesAtOnce) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    server.Add({.match = "/bundles/", .throttleUs = 20000});
    auto d = Listed(pkg->CreateDownloaderForAll(2, 0));
    // Five files against a limit of two: with too few files the limit would not be put to the
    // test.
    ASSERT_EQ(d->TotalDownloadCount(), 5);
    ASSERT_TRUE(Download(d)->Succeeded()) << d->Error();
    // Equality checks both sides: no more than two transfers overlapped, and two really did. The
    // throttle above makes them last long enough to overlap.
    EXPECT_EQ(server.maxInFlight(), 2);
}

TEST_F(FaultTest, CancelledDownloadStopsAndKeepsItsPartialFiles) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    server.Add({.match = "/bundles/art_", .throttleUs = 20000});
    auto d = pkg->CreateDownloader({"mainapp"}, 4, 3);
    d->BeginDownload();
    ASSERT_TRUE(RunFrames([&] { return d->CurrentDownloadBytes() > 100000; }));
    // Cancelled with part of the data received and three retries still open; the exact error text
    // below shows that the cancel ended the operation.
    d->CancelDownload();
    Await(d);
    EXPECT_EQ(d->Error(), "download failed: the download was cancelled");
    EXPECT_FALSE(fs::exists(cacheDir() / artPath()));
    const auto art = pkg->ActiveManifest()->FindBundle("art");
    // The art has the same default size as in the small-bundle test, where no temp file exists
    // during the transfer. The file found here therefore holds bytes that were written out from
    // memory on cancel. A missing file makes file_size throw, which fails the test too.
    EXPECT_GT(fs::file_size(Assets::CacheStore(cacheDir(), "DefaultPackage").TempPath(*art)), 0u);
}

struct PackFileFault {
    const char* name;
    // Gets the server folder after version 2.0.0 was built there, and changes files in place.
    std::function<void(const fs::path& server)> spoil;
    const char* error;
    bool atVersion;  // the version request fails (else the manifest update)
};

void PrintTo(const PackFileFault& f, std::ostream* os) {
    *os << f.name;
}

class PackFileFaultTest : public FaultTest, public ::testing::WithParamInterface<PackFileFault> {};

// With 1.0.0 active, version 2.0.0 is published and then spoiled. The update must fail at the step
// the row names, and the package must go on working with 1.0.0.
TEST_P(PackFileFaultTest, FailsAndKeepsTheActiveVersion) {
    const auto& c = GetParam();
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto before = CacheState();
    // The faults are those of the manifest as fetched whole: no delta to take its place.
    pack.manifestDeltaBases = 0;
    pack.Build("2.0.0");
    c.spoil(pack.server);

    auto v = Await(pkg->RequestVersion(true, 5));
    if (c.atVersion) {
        EXPECT_FALSE(v->Succeeded());
        EXPECT_NE(v->Error().find(c.error), std::string::npos) << v->Error();
    } else {
        // The version request has to succeed here, which proves that the fault sits in the
        // manifest and is not noticed earlier.
        ASSERT_TRUE(v->Succeeded()) << v->Error();
        auto m = Await(pkg->UpdateManifest(v->PackageVersion(), true, 5));
        EXPECT_FALSE(m->Succeeded());
        EXPECT_NE(m->Error().find(c.error), std::string::npos) << m->Error();
    }
    EXPECT_EQ(pkg->ActiveVersion(), "1.0.0");
    // The whole recorded state is compared, so a rejected manifest left in the cache would fail
    // this as well.
    EXPECT_EQ(CacheState(), before);
    // The old manifest is still usable: mainapp needs three files of 1.0.0, and none of them has
    // been downloaded in this test.
    EXPECT_EQ(Listed(pkg->CreateDownloader({"mainapp"}, 10, 0))->TotalDownloadCount(), 3);
}

// Changes one bit and keeps the length, so a size check cannot notice it and the hash or signature
// has to. The file must not be empty.
void FlipLastByte(const fs::path& p) {
    auto s = ReadFile(p);
    s.back() ^= 1;
    WriteFile(p, s);
}

// `at` must be below the file's size; the index is not checked.
void FlipByte(const fs::path& p, size_t at) {
    auto s = ReadFile(p);
    s[at] ^= 1;
    WriteFile(p, s);
}

// A version 2 whose manifest names a bundle outside the cache folder, properly signed.
void EvilManifest(const fs::path& server) {
    // The body is sealed with the test key, and the version file gets the matching size and hash,
    // so those checks pass and the bundle name is what is left to refuse.
    Assets::PackageManifest::Draft m;
    m.package = "DefaultPackage";
    m.version = "2.0.0";
    Assets::PackageManifest::Draft::Bundle b;
    b.name = "../../../escaped";
    b.size = 3;
    m.bundles.push_back(b);
    auto file = SignedFile::Seal(SignedFile::Kind::Manifest, m.Body(), TestPrivateKey());
    WriteFile(server / "DefaultPackage_2.0.0.manifest", std::string(file.begin(), file.end()));
    Assets::VersionFile v;
    v.publication = 1000;
    v.package = "DefaultPackage";
    v.version = "2.0.0";
    v.manifestFile = "DefaultPackage_2.0.0.manifest";
    // Size and hash are those of the sealed file, signature included, because that is what the
    // client receives; they can be taken only after Seal.
    v.manifestSize = file.size();
    v.manifestSha256 = Engine::Sha256::Of(file);
    auto vf = SignedFile::Seal(SignedFile::Kind::Version, v.Body(), TestPrivateKey());
    WriteFile(server / "DefaultPackage.version", std::string(vf.begin(), vf.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackFileFaultTest,
    ::testing::Values(
        PackFileFault{"VersionSignature", [](auto& s) { FlipLastByte(s / "DefaultPackage.version"); },
                      "bad signature", true},
        PackFileFault{"VersionBody", [](auto& s) { FlipByte(s / "DefaultPackage.version", 30); },
                      "bad signature", true},
        PackFileFault{"VersionMissing", [](auto& s) { fs::remove(s / "DefaultPackage.version"); }, "HTTP 404",
                      true},
        PackFileFault{"VersionOfOtherKey",
                      [](auto& s) {
                          // Opens the genuine version file with the right key and seals the same
                          // body with a new one. The content is therefore correct, and nothing but
                          // the signing key can cause the refusal.
                          auto other = Assets::Ed25519::Generate();
                          auto body = Assets::SignedFile::Open(
                              SignedFile::Kind::Version,
                              Assets::Files::ReadBytes(s / "DefaultPackage.version"),
                              *Assets::Ed25519::ParsePublicKey(TestPublicKey()), "v");
                          auto f = SignedFile::Seal(SignedFile::Kind::Version, body, other.privatePem);
                          WriteFile(s / "DefaultPackage.version", std::string(f.begin(), f.end()));
                      },
                      "bad signature", true},
        // The manifest as this build fetches it: of format 3, compressed.
        PackFileFault{"ManifestSignature",
                      [](auto& s) { FlipLastByte(s / "DefaultPackage_2.0.0.manifest3.zst"); },
                      "does not match the size and SHA-256 of the version file", false},
        PackFileFault{"ManifestSwapped",
                      [](auto& s) {
                          // The 1.0.0 manifest is genuine and properly signed, so its signature
                          // alone would not give it away; the size and hash in the 2.0.0 version
                          // file do. Without overwrite_existing the copy would throw, as the
                          // target exists.
                          fs::copy_file(s / "DefaultPackage_1.0.0.manifest3.zst",
                                        s / "DefaultPackage_2.0.0.manifest3.zst",
                                        fs::copy_options::overwrite_existing);
                      },
                      "does not match", false},
        PackFileFault{"ManifestMissing",
                      [](auto& s) { fs::remove(s / "DefaultPackage_2.0.0.manifest3.zst"); }, "HTTP 404",
                      false},
        PackFileFault{"BundleNameLeavesCache", EvilManifest, "would leave the cache folder", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, DownloadCancelledBeforeItsListArrivedFailsAsCancelled) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    server.Add({.match = "/bundles/", .throttleUs = 20000});
    // Begun before the listing thread is done: that thread may start the transfers itself.
    auto d = pkg->CreateDownloader({"mainapp"}, 4, 3);
    d->BeginDownload();
    // No frame is run between begin and cancel, so the cancel can arrive while the list is still
    // being made.
    d->CancelDownload();
    Await(d);
    EXPECT_EQ(d->Error(), "download failed: the download was cancelled");
    // The operation still ends up listed, although it was cancelled before any frame had run.
    EXPECT_TRUE(d->IsListed());
    EXPECT_FALSE(fs::exists(cacheDir() / artPath()));
}

TEST_F(FaultTest, ManifestWithBadSignatureIsRefusedEvenWithoutAVersionFileToCompare) {
    auto& server = Keep<FaultServer>(pack.server);
    // No fetch ahead at the start: it would bring a version file (and its manifest, staged in the
    // cache) while the test flips the byte, and this case is the one without a version file.
    auto pkg = InitHost(server.url(), nullptr, "DefaultPackage",
                        [](Assets::HostModeOptions& o) { o.prefetchAtStart = false; });
    // Spoils the uncompressed manifest, the one fetched when no version file has named another
    // form. With no version request made there is no size or hash to compare, so the signature
    // check has to find the flipped bit.
    FlipByte(pack.server / "DefaultPackage_1.0.0.manifest", 40);
    auto m = Await(pkg->UpdateManifest("1.0.0", true, 5));
    EXPECT_FALSE(m->Succeeded());
    EXPECT_NE(m->Error().find("bad signature"), std::string::npos) << m->Error();
    // The check comes before anything is stored: neither a manifest folder nor an active version
    // may appear.
    EXPECT_FALSE(fs::exists(cacheDir() / "manifests"));
    EXPECT_FALSE(fs::exists(cacheDir() / "active.version"));
}

TEST_F(FaultTest, StalledVersionRequestTimesOut) {
    auto& server = Keep<FaultServer>(pack.server);
    // No byte of the body is sent and the connection stays open, so the timeout is what ends the
    // request. The rule is in place before InitHost because a start with default options may
    // already fetch the version file.
    server.Add({.match = ".version", .cutAfter = 0, .stall = true});
    auto pkg = InitHost(server.url());
    auto v = Await(pkg->RequestVersion(true, 1));
    EXPECT_FALSE(v->Succeeded());
    EXPECT_NE(v->Error().find("timed out"), std::string::npos) << v->Error();
    // The request carries a time stamp so that no cache on the way can answer it.
    auto hits = server.hits();
    ASSERT_EQ(hits.size(), 1u);
    // rfind with position 0 is a test for a prefix; the time stamp after it differs from run to
    // run.
    EXPECT_EQ(hits[0].target.rfind("/DefaultPackage.version?t=", 0), 0u) << hits[0].target;
}

TEST_F(FaultTest, UnreachableServerFailsTheVersionRequest) {
    // Takes a free port on which no server was started, so the connection itself fails and no HTTP
    // status is involved.
    auto pkg = InitHost("http://127.0.0.1:" + std::to_string(FreePort()));
    auto v = Await(pkg->RequestVersion(true, 5));
    EXPECT_FALSE(v->Succeeded());
    // The error has to name the operation, the package and the address; the reason that follows is
    // not compared.
    EXPECT_NE(v->Error().find("version request of DefaultPackage failed: GET http://127.0.0.1:"),
              std::string::npos)
        << v->Error();
}

// A small file system of our own to fill up; needs the right to mount (root in CI).
class FullDiskTest : public FaultTest {
  protected:
    void SetUp() override {
        FaultTest::SetUp();
        // Mounted before the tests call InitHost, so the package's cache lies on the small file
        // system from the start. A skip in SetUp also keeps the test body from running.
        if (!MountSmallCache()) GTEST_SKIP() << "cannot mount a small file system here";
    }
};

TEST_F(FullDiskTest, TooLittleSpaceFailsBeforeTheDownload) {
    // The base SetUp has already built the pack with the default size, so the server folder is
    // emptied and 1.0.0 built again with an art bundle of 1,048,576 bytes, too large for the small
    // file system.
    pack.artBytes = 1 << 20;
    fs::remove_all(pack.server);
    pack.Build("1.0.0");
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto before = CacheState();
    auto d = Download(pkg->CreateDownloader({"mainapp"}, 10, 3));
    EXPECT_FALSE(d->Succeeded());
    EXPECT_NE(d->Error().find("not enough free disk space"), std::string::npos) << d->Error();
    // No bundle was asked for, which shows that the space is checked before the first transfer and
    // not found lacking by a failed write.
    EXPECT_EQ(server.Count("/bundles/"), 0);
    EXPECT_EQ(CacheState(), before);
}

TEST_F(FullDiskTest, DiskFillingUpDuringTheDownloadFailsIt) {
    auto& server = Keep<FaultServer>(pack.server);
    auto pkg = InitHost(server.url());
    ASSERT_EQ(Update(pkg), "1.0.0") << lastError;
    auto before = CacheState();
    // Slows the art down so that the disk can be filled while its transfer is still running.
    server.Add({.match = "/bundles/art_", .throttleUs = 30000});
    auto d = Listed(pkg->CreateDownloader({"mainapp"}, 1, 3));
    d->BeginDownload();
    Engine::Runtime::Get().Step(1.0 / 60);  // the space check passes and the transfers start
    ASSERT_FALSE(d->isDone()) << d->Error();
    // Someone else takes the rest of the disk.
    {
        std::ofstream filler(cacheDir() / "filler", std::ios::binary);
        std::string block(4096, 'f');
        // Writes blocks of 4096 bytes until the stream reports failure, which here means that the
        // disk is full. Leaving the scope closes the file but keeps it, so the space stays taken
        // while the download goes on.
        while (filler.write(block.data(), block.size())) {
        }
    }
    Await(d, 60);
    EXPECT_FALSE(d->Succeeded());
    // This is the system's own text for a full disk, not that of the space check, so the failure
    // came from a write during the transfer.
    EXPECT_NE(d->Error().find("No space left on device"), std::string::npos) << d->Error();
    fs::remove(cacheDir() / "filler");
    auto after = CacheState();
    for (auto& [k, v] : before) EXPECT_EQ(after[k], v) << k;
    EXPECT_FALSE(after.count(artPath()));
}

}  // namespace
}  // namespace AssetTest
