#pragma once
// The test fixture of the asset layer: a fresh engine and asset system per test, application
// folders in a temporary directory, a pack fixture, and helpers that run operations to their end.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TestSupport.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/CacheCleanupOperation.h"
#include "platform/assets/ContentPreparationOperation.h"
#include "platform/assets/DownloaderOperation.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/ManifestUpdateOperation.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/assets/VersionRequestOperation.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace AssetTest {

class AssetFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Application::Reset();
        Engine::Log::setEcho(false);
        Engine::Application::setPersistentDataFolder((tmp / "persist").string());
        Engine::Application::setReadOnlyDataFolder(pack.streaming.string());
        Assets::AssetSystem::Initialize();
    }
    void TearDown() override {
        Assets::AssetSystem::Shutdown();  // closes the kept-alive connections first
        held_.clear();
        Engine::Runtime::Get().Reset();
        if (smallCache_) ::umount2(cacheDir().c_str(), MNT_DETACH);
    }

    // Puts a 512 KiB file system of our own on the cache folder, to fill up; it goes after the asset
    // system has shut down. False where this process may not mount (root in CI may).
    bool MountSmallCache() {
        fs::create_directories(cacheDir());
        smallCache_ = ::mount("tmpfs", cacheDir().c_str(), "tmpfs", 0, "size=512k") == 0;
        return smallCache_;
    }

    // A server (or anything) that lives until the asset system has shut down.
    template <class S, class... A>
    S& Keep(A&&... args) {
        auto p = std::make_shared<S>(std::forward<A>(args)...);
        held_.push_back(p);
        return *p;
    }

    template <class Op>
    std::shared_ptr<Op> Await(std::shared_ptr<Op> op, double seconds = 30) {
        EXPECT_TRUE(RunFrames([&] { return op->isDone(); }, seconds)) << "operation did not finish";
        return op;
    }

    // A host-mode package of the pack fixture served at url.
    std::shared_ptr<Assets::ResourcePackage> InitHost(
        const std::string& url, std::shared_ptr<Assets::IQueryServices> query = nullptr,
        const std::string& name = "DefaultPackage",
        const std::function<void(Assets::HostModeOptions&)>& tweak = {}) {
        auto pkg = Assets::AssetSystem::FindPackage(name);
        if (!pkg) pkg = Assets::AssetSystem::CreatePackage(name);
        auto p = std::make_shared<Assets::HostModeOptions>();
        p->publicKey = TestPublicKey();
        p->decryptionServices = decryption;
        p->queryServices = query;
        p->defaultHostServer = url;
        p->fallbackHostServer = url;
        if (tweak) tweak(*p);
        auto init = Await(pkg->Initialize(p));
        EXPECT_TRUE(init->Succeeded()) << init->Error();
        return pkg;
    }

    // Version request and manifest update; returns the version, or "" on failure (error in lastError).
    std::string Update(const std::shared_ptr<Assets::ResourcePackage>& pkg, int timeout = 30) {
        auto v = Await(pkg->RequestVersion(true, timeout));
        if (!v->Succeeded()) {
            lastError = v->Error();
            return {};
        }
        auto m = Await(pkg->UpdateManifest(v->PackageVersion(), true, timeout));
        if (!m->Succeeded()) {
            lastError = m->Error();
            return {};
        }
        return v->PackageVersion();
    }

    // Runs frames until the downloader knows what it is to fetch (listed on a helper thread).
    std::shared_ptr<Assets::DownloaderOperation> Listed(std::shared_ptr<Assets::DownloaderOperation> d) {
        EXPECT_TRUE(RunFrames([&] { return d->IsListed(); }, 30)) << "the downloader was never listed";
        return d;
    }

    std::shared_ptr<Assets::DownloaderOperation> Download(std::shared_ptr<Assets::DownloaderOperation> d) {
        d->BeginDownload();
        return Await(d, 60);
    }

    std::string RawText(const std::shared_ptr<Assets::ResourcePackage>& pkg, const std::string& location) {
        return pkg->ReadRawFile(location).GetRawFileText();
    }
    std::string Asset(const std::string& location) { return ReadFile(pack.assets / location); }

    fs::path cacheDir() const { return tmp / "persist" / "AssetCache" / "DefaultPackage"; }
    // The cache without its partial downloads: what must never change when an operation fails.
    std::map<std::string, std::string> CacheState() const {
        auto s = Snapshot(cacheDir());
        std::erase_if(s, [](auto& kv) { return kv.first.rfind("temp/", 0) == 0; });
        return s;
    }

    TempDir tmp;
    PackFixture pack{tmp.path()};
    std::shared_ptr<TestDecryption> decryption = std::make_shared<TestDecryption>();
    std::string lastError;

  private:
    std::vector<std::shared_ptr<void>> held_;
    bool smallCache_ = false;
};

}  // namespace AssetTest
