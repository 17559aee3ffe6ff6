// assets_bench: the figures of bench/download.sh, one "name: value" line each.
//   download: the whole patch of a resource root as one process (initialisation, version request,
//             manifest update, listing, download, checks, cache) as a routine that awaits each step,
//             driven by the frame loop at 60 frames a second.
//             Its wall time runs from BENCH_START (the runner's clock reading just before it started
//             the process, CLOCK_REALTIME seconds) to the moment the network thread put the last
//             file into the cache, not to the frame that noticed it. Also its CPU time up to then,
//             peak memory and longest frame.
//   manifest: a signed manifest of N bundles in the cache; time to load it (package initialisation)
//             and to list what is missing (a downloader for everything, listed on its helper
//             thread and handed over), with the longest frame meanwhile.
//   hash:     the CPU time that SHA-256 takes over N MiB (what checking the bytes costs).
//   parse:    a signed manifest file opened (checked and parsed) in this thread, RUNS times: the
//             fastest time, without the frames and threads of a package around it.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/Files.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestDelta.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionFile.h"
#include "platform/assets/VersionRequestOperation.h"
#include "platform/engine/Application.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sha256.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A memory figure of this process from the kernel's count (KiB): "VmHWM" (peak) or "VmRSS" (now).
long StatusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

long PeakRssKiB() {
    return StatusKiB("VmHWM");
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The wall-clock reading of a steady-clock time point of the recent past.
double RealAt(Clock::time_point t) {
    return RealNow() - std::chrono::duration<double>(Clock::now() - t).count();
}

// Runs frames on the wall clock until stop() holds; false when it never did.
bool FramesUntil(const std::function<bool()>& stop, double maxSeconds = 600) {
    Engine::WallClock clock;
    Engine::Runtime::Get().Run(clock, maxSeconds, stop);
    return stop();
}

template <class Op>
bool Frames(const std::shared_ptr<Op>& op) {
    FramesUntil([&] { return op->isDone(); });
    if (!op->Succeeded())
        std::cerr << "assets_bench: " << (op->isDone() ? op->Error() : "did not finish") << "\n";
    return op->Succeeded();
}

std::shared_ptr<Assets::ResourcePackage> HostPackage(const std::string& url, const fs::path& cache,
                                                     const std::string& key) {
    auto pkg = Assets::AssetSystem::CreatePackage("DefaultPackage");
    auto p = std::make_shared<Assets::HostModeOptions>();
    p->defaultHostServer = url;
    p->publicKey = key;
    p->cacheRoot = cache;
    p->builtinRoot = cache / "none";
    if (!Frames(pkg->Initialize(p))) return nullptr;
    return pkg;
}

class PatchHost : public Engine::Component {};

struct PatchTimes {
    double init = 0, version = 0, manifest = 0;
    std::shared_ptr<Assets::DownloaderOperation> downloader;
    std::string error;
    bool done = false;
};

// Ends the patch at a failed step.
bool Failed(const Assets::AssetOperation& op, PatchTimes* t) {
    if (op.Succeeded()) return false;
    t->error = op.Error();
    t->done = true;
    return true;
}

// The patch as the launcher's pipeline runs it: a routine that awaits each operation, so each one
// starts in the frame where the one before it ended.
Engine::Routine Patch(std::shared_ptr<Assets::ResourcePackage> pkg,
                      std::shared_ptr<Assets::HostModeOptions> p, int concurrency, PatchTimes* t) {
    auto init = pkg->Initialize(p);
    co_await init;
    t->init = RealNow();
    auto v = pkg->RequestVersion(true, 60);
    co_await v;
    t->version = RealNow();
    if (Failed(*v, t)) co_return;
    auto m = pkg->UpdateManifest(v->PackageVersion(), true, 60);
    co_await m;
    t->manifest = RealNow();
    if (Failed(*m, t)) co_return;
    auto d = pkg->CreateDownloaderForAll(concurrency, 3, 60);
    d->BeginDownload();
    t->downloader = d;
    co_await d;
    if (!Failed(*d, t)) t->done = true;
}

int Download(const std::string& url, const fs::path& cache, const std::string& key, int concurrency,
             const std::string& prefix) {
    const char* startText = std::getenv("BENCH_START");
    double start = startText ? std::atof(startText) : RealNow();
    Engine::Runtime::Get().resetLongestFrame();
    double tMain = RealNow();
    auto pkg = Assets::AssetSystem::CreatePackage("DefaultPackage");
    auto p = std::make_shared<Assets::HostModeOptions>();
    p->defaultHostServer = url;
    p->publicKey = key;
    p->cacheRoot = cache;
    p->builtinRoot = cache / "none";
    PatchTimes t;
    auto* host = Engine::SceneObject::Create("patch")->AddComponent<PatchHost>();
    auto routine = host->StartRoutine(Patch(pkg, p, concurrency, &t));
    FramesUntil([&] { return t.done; });
    if (!t.done || !t.error.empty()) {
        std::cerr << "assets_bench: " << (t.done ? t.error : "did not finish") << "\n";
        return 1;
    }
    auto& d = t.downloader;
    double end = RealAt(d->FinishTime());
    double cpu = CpuSeconds();
    // CPU time by thread kind (assets-net, assets-hash, the main thread), from the scheduler's
    // nanosecond counts: where our CPU time goes against curl's.
    std::map<std::string, double> byThread;
    for (auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm"), sched(e.path() / "schedstat");
        std::string name;
        long long ns = 0;
        if (std::getline(comm, name) && (sched >> ns)) byThread[name] += static_cast<double>(ns) / 1e9;
    }
    std::printf("%s_files: %d\n", prefix.c_str(), d->TotalDownloadCount());
    std::printf("%s_bytes: %lld\n", prefix.c_str(), static_cast<long long>(d->TotalDownloadBytes()));
    std::printf("%s_seconds: %.4f\n", prefix.c_str(), end - start);
    std::printf("%s_phases_ms: start %.0f, init %.0f, version %.0f, manifest %.0f, download %.0f\n",
                prefix.c_str(), (tMain - start) * 1000, (t.init - tMain) * 1000, (t.version - t.init) * 1000,
                (t.manifest - t.version) * 1000, (end - t.manifest) * 1000);
    std::printf("%s_cpu_seconds: %.4f\n", prefix.c_str(), cpu);
    std::printf("%s_cpu_seconds_by_thread:", prefix.c_str());
    for (auto& [name, seconds] : byThread)
        std::printf(" %s %.4f", name == "assets_bench" ? "main" : name.c_str(), seconds);
    std::printf("\n");
    std::printf("%s_peak_rss_mib: %.1f\n", prefix.c_str(), PeakRssKiB() / 1024.0);
    std::printf("%s_longest_frame_ms: %.2f\n", prefix.c_str(),
                Engine::Runtime::Get().longestFrameSeconds() * 1000);
    return 0;
}

// The benchmarks' manifest of `bundles` bundles of package DefaultPackage version 1, tagged
// "mainapp", "hotfix" or "dlc": one asset per bundle, bundle i "level<i / 1000>/bundle<i>" holding
// "Assets/Levels/<i>/data.bytes". `fill` gives each bundle and its asset the rest.
template <class Fill>
Assets::PackageManifest::Draft Generated(long bundles, Fill fill) {
    Assets::PackageManifest::Draft m;
    m.package = "DefaultPackage";
    m.version = "1";
    m.tags = {"mainapp", "hotfix", "dlc"};
    m.bundles.resize(static_cast<size_t>(bundles));
    m.assets.resize(static_cast<size_t>(bundles));
    for (long i = 0; i < bundles; ++i) {
        auto& b = m.bundles[static_cast<size_t>(i)];
        auto& a = m.assets[static_cast<size_t>(i)];
        b.name = "level" + std::to_string(i / 1000) + "/bundle" + std::to_string(i);
        a.path = "Assets/Levels/" + std::to_string(i) + "/data.bytes";
        a.bundle = static_cast<uint32_t>(i);
        fill(i, b, a);
    }
    return m;
}

int Manifest(long bundles, const fs::path& dir) {
    auto kp = Assets::Ed25519::Generate();
    auto m = Generated(bundles, [](long i, auto& b, auto&) {
        b.size = 1000 + static_cast<uint64_t>(i);
        for (size_t k = 0; k < 8; ++k) b.sha256[k] = static_cast<uint8_t>(i >> (8 * k));
        b.tags = {static_cast<uint32_t>(i % 3)};
        b.scramble = static_cast<Assets::ScrambleKind>(i % 3);
    });
    fs::remove_all(dir);
    Assets::CacheStore store(dir / "DefaultPackage", "DefaultPackage");
    // The cache's writes refuse the main thread; this is set-up, not measured.
    std::thread([&] {
        store.SaveManifest(
            "1", Assets::SignedFile::Seal(Assets::SignedFile::Kind::Manifest, m.Body(), kp.privatePem));
        store.SaveActiveVersion("1");
    }).join();
    m = {};
    std::string tag = std::to_string(bundles);

    Engine::Runtime::Get().resetLongestFrame();
    auto t0 = Clock::now();
    auto pkg = HostPackage("http://127.0.0.1:9", dir, kp.publicHex);  // never contacted
    double load = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!pkg || pkg->ActiveVersion() != "1") return 1;
    double loadFrame = Engine::Runtime::Get().longestFrameSeconds();
    Engine::Runtime::Get().resetLongestFrame();
    auto t1 = Clock::now();
    auto d = pkg->CreateDownloaderForAll(10, 3);
    if (!FramesUntil([&] { return d->IsListed(); })) return 1;
    double missing = std::chrono::duration<double>(Clock::now() - t1).count();
    double missingFrame = Engine::Runtime::Get().longestFrameSeconds();
    if (d->TotalDownloadCount() != bundles) return 1;
    std::printf("manifest_%s_bytes: %llu\n", tag.c_str(),
                static_cast<unsigned long long>(fs::file_size(store.ManifestPath("1"))));
    std::printf("manifest_%s_load_seconds: %.3f\n", tag.c_str(), load);
    std::printf("manifest_%s_missing_seconds: %.3f\n", tag.c_str(), missing);
    std::printf("manifest_%s_longest_frame_ms_load: %.2f\n", tag.c_str(), loadFrame * 1000);
    std::printf("manifest_%s_longest_frame_ms_missing: %.2f\n", tag.c_str(), missingFrame * 1000);
    std::printf("manifest_%s_peak_rss_mib: %.1f\n", tag.c_str(), PeakRssKiB() / 1024.0);
    return 0;
}

// Resident set size now (KiB).
long RssKiB() {
    return StatusKiB("VmRSS");
}

// Starts a new peak: VmHWM counts from now.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// content: a manifest of N bundles with real SHA-256 digests, as a resource root (plain and
// compressed manifest, version file, the bundle files of the tag "dlc", one in a thousand) and as
// a device's cache (the compressed manifest as it came, active). Then, measured: the resident
// growth of loading it and its peak, listing what is missing (every bundle) and, given a server of
// the root, downloading the "dlc" bundles and checking them in the cache.
int Content(long bundles, const fs::path& dir, const std::string& url, bool makeOnly) {
    const std::string tag = std::to_string(bundles);
    fs::path root = dir / "root", cache = dir / "cache";
    if (makeOnly) {
        auto kp = Assets::Ed25519::Generate();
        fs::remove_all(dir);
        fs::create_directories(root / "bundles");
        size_t dlc = 0;
        auto m = Generated(bundles, [&](long i, auto& b, auto& a) {
            std::string content = "content of " + b.name + "\n";
            content.resize(64 + static_cast<size_t>(i % 512), '.');
            b.size = content.size();
            b.sha256 = Engine::Sha256::Of(
                std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
            bool isDlc = i % 1000 == 999;
            b.tags = {isDlc ? 2u : static_cast<uint32_t>(i % 2)};
            b.scramble = Assets::ScrambleKind::None;
            a.sha256 =
                Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(a.path.data()), a.path.size()));
            if (isDlc) {
                fs::path f = root / Assets::PackageManifest::BundleFilePath(b.name, b.sha256);
                fs::create_directories(f.parent_path());
                std::ofstream(f, std::ios::binary) << content;
                ++dlc;
            }
        });
        auto body = m.Body();
        auto plain = Assets::SignedFile::Seal(Assets::SignedFile::Kind::Manifest, body, kp.privatePem);
        auto packed =
            Assets::SignedFile::SealCompressed(Assets::SignedFile::Kind::Manifest, body, kp.privatePem, 19,
                                               std::max(1u, std::thread::hardware_concurrency()));
        Assets::VersionFile v;
        v.publication = 1;
        v.package = "DefaultPackage";
        v.version = "1";
        v.manifestFile = Assets::VersionFile::ManifestFileName("DefaultPackage", "1");
        v.manifestSize = plain.size();
        v.manifestSha256 = Engine::Sha256::Of(plain);
        v.compressedManifest = Assets::VersionFile::Compressed{
            Assets::VersionFile::CompressedManifestFileName("DefaultPackage", "1"), packed.size(),
            Engine::Sha256::Of(packed)};
        auto write = [](const fs::path& p, const std::vector<uint8_t>& b) {
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        };
        write(root / v.manifestFile, plain);
        write(root / v.compressedManifest->file, packed);
        write(root / "DefaultPackage.version",
              Assets::SignedFile::Seal(Assets::SignedFile::Kind::Version, v.Body(), kp.privatePem));
        Assets::CacheStore store(cache / "DefaultPackage", "DefaultPackage");
        std::thread([&] {  // the cache's writes refuse the main thread; set-up, not measured
            store.SaveManifest("1", packed);
            store.SaveActiveVersion("1");
        })
            .join();
        // An update of one bundle in a hundred: the delta of its manifest against the one the
        // device holds (what the device fetches), made as respack makes it and applied as the device
        // applies it.
        const size_t compressedBytes = packed.size(), plainBytes = plain.size();
        packed = {};
        plain = {};
        m.version = "2";
        for (size_t i = 0; i < m.bundles.size(); i += 100) {
            auto& b = m.bundles[i];
            std::string content = "content of " + b.name + " in version 2\n";
            b.size = content.size();
            b.sha256 = Engine::Sha256::Of(
                std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
            m.assets[i].sha256 = b.sha256;
        }
        auto plain2 = Assets::SignedFile::Seal(Assets::SignedFile::Kind::Manifest, m.Body(), kp.privatePem);
        m = {};
        auto d0 = Clock::now();
        auto delta =
            Assets::ManifestDelta::Make(plain2, body, 9, std::max(1u, std::thread::hardware_concurrency()));
        double makeSeconds = std::chrono::duration<double>(Clock::now() - d0).count();
        std::vector<uint8_t> applied;
        d0 = Clock::now();
        if (!Assets::ManifestDelta::Apply(delta, body, plain2.size(), "the delta", applied) ||
            applied != plain2)
            return 1;
        double applySeconds = std::chrono::duration<double>(Clock::now() - d0).count();
        std::printf("manifest_wire_ratio_%s: %.3f\n", tag.c_str(),
                    static_cast<double>(delta.size()) / static_cast<double>(plain2.size()));
        std::printf("manifest_compressed_wire_ratio_%s: %.3f\n", tag.c_str(),
                    static_cast<double>(compressedBytes) / static_cast<double>(plainBytes));
        std::printf("manifest_%s_delta_bytes: %zu\n", tag.c_str(), delta.size());
        std::printf("manifest_%s_delta_make_seconds: %.2f\n", tag.c_str(), makeSeconds);
        std::printf("manifest_%s_delta_apply_seconds: %.3f\n", tag.c_str(), applySeconds);
        std::printf("manifest_%s_plain_bytes: %zu\n", tag.c_str(), plainBytes);
        std::printf("manifest_%s_compressed_bytes: %zu\n", tag.c_str(), compressedBytes);
        std::printf("manifest_%s_dlc_bundles: %zu\n", tag.c_str(), dlc);
        std::ofstream(dir / "key.pub") << kp.publicHex;
        return 0;
    }
    // Measured in a process of its own: the set-up's large buffers, freed, would stay resident.
    std::string publicKey;
    std::ifstream(dir / "key.pub") >> publicKey;

    long rss0 = RssKiB();
    ResetPeakRss();
    auto t0 = Clock::now();
    auto pkg = HostPackage(url.empty() ? "http://127.0.0.1:9" : url, cache, publicKey);
    double load = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!pkg || pkg->ActiveVersion() != "1") return 1;
    long rss1 = RssKiB(), peak = PeakRssKiB();
    std::printf("manifest_%s_load_seconds: %.3f\n", tag.c_str(), load);
    std::printf("manifest_bytes_per_bundle_%s: %.1f\n", tag.c_str(), (rss1 - rss0) * 1024.0 / bundles);
    std::printf("manifest_load_peak_over_resident_%s: %.2f\n", tag.c_str(),
                static_cast<double>(peak - rss0) / static_cast<double>(std::max(1L, rss1 - rss0)));
    {
        auto t1 = Clock::now();
        auto d = pkg->CreateDownloaderForAll(10, 3);
        if (!FramesUntil([&] { return d->IsListed(); })) return 1;
        double listing = std::chrono::duration<double>(Clock::now() - t1).count();
        long rss2 = RssKiB();
        if (d->TotalDownloadCount() != bundles) {
            std::cerr << "assets_bench: " << d->TotalDownloadCount() << " missing, not " << bundles << "\n";
            return 1;
        }
        std::printf("missing_list_%s_seconds: %.3f\n", tag.c_str(), listing);
        std::printf("missing_list_bytes_per_file_%s: %.1f\n", tag.c_str(), (rss2 - rss1) * 1024.0 / bundles);
    }
    if (url.empty()) return 0;
    auto d = pkg->CreateDownloader({"dlc"}, 10, 3);
    if (!FramesUntil([&] { return d->IsListed(); })) return 1;
    int wanted = d->TotalDownloadCount();
    d->BeginDownload();
    if (!Frames(d)) return 1;
    Assets::CacheStore store(cache / "DefaultPackage", "DefaultPackage");
    int good = 0;
    auto m = pkg->ActiveManifest();
    for (uint32_t i : m->BundlesForTags({"dlc"})) {
        auto b = m->bundles()[i];
        if (!store.IsCached(b)) continue;
        auto bytes = Assets::Files::ReadBytes(store.BundlePath(b));
        good += Engine::Sha256::Of(bytes) == b.sha256;
    }
    std::printf("manifest_%s_downloaded_files: %d of %d (checked in the cache: %d)\n", tag.c_str(),
                d->CurrentDownloadCount(), wanted, good);
    return good == wanted && wanted == bundles / 1000 ? 0 : 1;
}

int Parse(const fs::path& file, const std::string& publicKey, int runs) {
    auto key = Assets::Ed25519::ParsePublicKey(publicKey);
    if (!key) return 1;
    double best = 1e9;
    size_t bundles = 0;
    for (int i = 0; i < runs; ++i) {
        auto bytes = Assets::Files::ReadBytes(file);
        auto t0 = Clock::now();
        auto m = Assets::PackageManifest::Open(std::move(bytes), *key, "DefaultPackage", "1");
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        bundles = m->bundles().size();
    }
    std::printf("manifest_%zu_parse_seconds: %.3f\n", bundles, best);
    return 0;
}

int Hash(long mib) {
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + 7);
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    Engine::Sha256 sha;
    for (long i = 0; i < mib; ++i) sha.Update(block);
    auto digest = sha.Final();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    double cpu = static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
    std::printf("hash_%ld_mib_cpu_seconds: %.4f\n", mib, cpu + digest[0] * 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Asset-layer benchmarks"};
    app.require_subcommand(1);
    auto* dl = app.add_subcommand("download", "Run the whole patch of a resource root");
    std::string url, cache, key, prefix = "download";
    int concurrency = 10;
    dl->add_option("--url", url)->required();
    dl->add_option("--cache", cache)->required();
    dl->add_option("--public-key", key)->required();
    dl->add_option("--concurrency", concurrency);
    dl->add_option("--name", prefix, "Prefix of the figures' names");
    auto* mf = app.add_subcommand("manifest", "Load a manifest of N bundles and list what is missing");
    long bundles = 100000;
    std::string dir;
    mf->add_option("--bundles", bundles);
    mf->add_option("--dir", dir)->required();
    auto* ct = app.add_subcommand("content", "Load, list and download from a manifest of N bundles");
    long contentBundles = 100000;
    std::string contentDir, contentUrl;
    bool makeOnly = false;
    ct->add_option("--bundles", contentBundles);
    ct->add_option("--dir", contentDir)->required();
    ct->add_option("--url", contentUrl, "A server of DIR/root: then the dlc bundles are downloaded");
    ct->add_flag("--make", makeOnly, "Write the root and the cache (then run again without it to measure)");
    auto* hs = app.add_subcommand("hash", "CPU time of SHA-256 over N MiB");
    long mib = 200;
    hs->add_option("--mib", mib);
    auto* ps = app.add_subcommand("parse", "Open a signed manifest file RUNS times in this thread");
    std::string parseFile, parseKey;
    int parseRuns = 5;
    ps->add_option("--file", parseFile)->required();
    ps->add_option("--public-key", parseKey)->required();
    ps->add_option("--runs", parseRuns);
    CLI11_PARSE(app, argc, argv);
    if (*hs) return Hash(mib);
    if (*ps) return Parse(parseFile, parseKey, parseRuns);
    Engine::MainThread::IsMainThread();  // this thread runs the frames (the cache refuses it disk work)

    Engine::Log::setEcho(false);
    Engine::Application::setFrameRate(60);
    Assets::AssetSystem::Initialize();
    int rc = *dl   ? Download(url, cache, key, concurrency, prefix)
             : *ct ? Content(contentBundles, contentDir, contentUrl, makeOnly)
                   : Manifest(bundles, dir);
    Assets::AssetSystem::Shutdown();
    return rc;
}
