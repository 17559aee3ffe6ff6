// assets_bench: the figures of bench/download.sh, one "name: value" line each.
//   download: version, manifest and a full download from a resource root, driven by the frame loop
//             at 60 frames a second; wall time of the download, peak memory, longest frame.
//   manifest: a signed manifest of N bundles in the cache; time to load it (package initialisation)
//             and to compute what is missing (a downloader for everything).
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/SignedFile.h"
#include "platform/assets/VersionRequestOperation.h"
#include "platform/engine/Application.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs frames on the wall clock until the operation is done; false when it failed.
template <class Op>
bool Frames(const std::shared_ptr<Op>& op, double maxSeconds = 600) {
    Engine::WallClock clock;
    Engine::Runtime::Get().Run(clock, maxSeconds, [&] { return op->isDone(); });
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

int Download(const std::string& url, const fs::path& cache, const std::string& key, int concurrency,
             const std::string& prefix) {
    fs::remove_all(cache);
    auto pkg = HostPackage(url, cache, key);
    if (!pkg) return 1;
    auto v = pkg->RequestVersion(true, 60);
    if (!Frames(v) || !Frames(pkg->UpdateManifest(v->PackageVersion(), true, 60))) return 1;
    auto d = pkg->CreateDownloaderForAll(concurrency, 3, 60);
    long progressCalls = 0;
    d->onDownloadProgress = [&](int, int, int64_t, int64_t) { ++progressCalls; };
    ResetPeakRss();
    Engine::Runtime::Get().resetLongestFrame();
    auto t0 = Clock::now();
    d->BeginDownload();
    bool ok = Frames(d);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!ok) return 1;
    std::printf("%s_files: %d\n", prefix.c_str(), d->TotalDownloadCount());
    std::printf("%s_bytes: %lld\n", prefix.c_str(), static_cast<long long>(d->TotalDownloadBytes()));
    std::printf("%s_seconds: %.3f\n", prefix.c_str(), seconds);
    std::printf("%s_peak_rss_mib: %.1f\n", prefix.c_str(), PeakRssKiB() / 1024.0);
    std::printf("%s_longest_frame_ms: %.2f\n", prefix.c_str(),
                Engine::Runtime::Get().longestFrameSeconds() * 1000);
    std::printf("%s_progress_reports: %ld\n", prefix.c_str(), progressCalls);
    return 0;
}

int Manifest(long bundles, const fs::path& dir) {
    auto kp = Assets::Ed25519::Generate();
    Assets::PackageManifest m;
    m.package = "DefaultPackage";
    m.version = "1";
    m.tags = {"mainapp", "hotfix", "dlc"};
    m.bundles.resize(static_cast<size_t>(bundles));
    m.assets.resize(static_cast<size_t>(bundles));
    for (long i = 0; i < bundles; ++i) {
        auto& b = m.bundles[static_cast<size_t>(i)];
        b.name = "level" + std::to_string(i / 1000) + "/bundle" + std::to_string(i);
        b.size = 1000 + static_cast<uint64_t>(i);
        for (size_t k = 0; k < 8; ++k) b.sha256[k] = static_cast<uint8_t>(i >> (8 * k));
        b.tags = {static_cast<uint32_t>(i % 3)};
        b.scramble = static_cast<Assets::ScrambleKind>(i % 3);
        m.assets[static_cast<size_t>(i)] = {"Assets/Levels/" + std::to_string(i) + "/data.bytes",
                                            static_cast<uint32_t>(i)};
    }
    fs::remove_all(dir);
    Assets::CacheStore store(dir / "DefaultPackage", "DefaultPackage");
    store.SaveManifest("1",
                       Assets::SignedFile::Seal(Assets::SignedFile::Kind::Manifest, m.Body(), kp.privatePem));
    store.SaveActiveVersion("1");
    std::string tag = std::to_string(bundles);

    auto t0 = Clock::now();
    auto pkg = HostPackage("http://127.0.0.1:9", dir, kp.publicHex);  // never contacted
    double load = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!pkg || pkg->ActiveVersion() != "1") return 1;
    auto t1 = Clock::now();
    auto d = pkg->CreateDownloaderForAll(10, 3);
    double missing = std::chrono::duration<double>(Clock::now() - t1).count();
    if (d->TotalDownloadCount() != bundles) return 1;
    std::printf("manifest_%s_bytes: %llu\n", tag.c_str(),
                static_cast<unsigned long long>(fs::file_size(store.ManifestPath("1"))));
    std::printf("manifest_%s_load_seconds: %.3f\n", tag.c_str(), load);
    std::printf("manifest_%s_missing_seconds: %.3f\n", tag.c_str(), missing);
    std::printf("manifest_%s_total_seconds: %.3f\n", tag.c_str(), load + missing);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Asset-layer benchmarks"};
    app.require_subcommand(1);
    auto* dl = app.add_subcommand("download", "Download a resource root completely");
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
    CLI11_PARSE(app, argc, argv);

    Engine::Log::setEcho(false);
    Engine::Application::setFrameRate(60);
    Assets::AssetSystem::Initialize();
    int rc = *dl ? Download(url, cache, key, concurrency, prefix) : Manifest(bundles, dir);
    Assets::AssetSystem::Shutdown();
    return rc;
}
