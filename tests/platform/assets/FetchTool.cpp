// assets_fetch_tool URL CACHE_ROOT PUBLIC_KEY: updates the package DefaultPackage from URL into the
// cache and downloads everything, as the patch pipeline would. Exit status 0 when it all arrived,
// 2 when an operation failed. The kill test stops it at random moments.
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/VersionRequestOperation.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

template <class Op>
static bool Run(const std::shared_ptr<Op>& op) {
    while (!op->isDone()) {
        Engine::Runtime::Get().Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!op->Succeeded()) std::cerr << op->Error() << "\n";
    return op->Succeeded();
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: assets_fetch_tool URL CACHE_ROOT PUBLIC_KEY\n";
        return 1;
    }
    Engine::Log::setEcho(false);
    Assets::AssetSystem::Initialize();
    auto pkg = Assets::AssetSystem::CreatePackage("DefaultPackage");
    auto p = std::make_shared<Assets::HostModeOptions>();
    p->defaultHostServer = argv[1];
    p->cacheRoot = argv[2];
    p->publicKey = argv[3];
    p->builtinRoot = std::string(argv[2]) + "/no-builtin";
    if (!Run(pkg->Initialize(p))) return 2;
    auto v = pkg->RequestVersion(true, 30);
    if (!Run(v) || !Run(pkg->UpdateManifest(v->PackageVersion(), true, 30))) return 2;
    auto d = pkg->CreateDownloaderForAll(3, 3, 10);
    d->BeginDownload();
    if (!Run(d)) return 2;
    std::cout << "downloaded " << d->TotalDownloadCount() << " files of version " << pkg->ActiveVersion()
              << "\n";
    Assets::AssetSystem::Shutdown();
    return 0;
}
