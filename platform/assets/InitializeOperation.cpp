/*
 * Brings a package from its parameters to a usable state. OnStart checks the parameters and picks,
 * by play mode, a function that does the file reading; a background job runs it, and it returns
 * what it read as one Loaded value or throws. Finish then hands that value to the package or
 * abandons the attempt. The job works on copies and shared objects rather than on the operation,
 * so BeginInitialize and the call that ends the attempt stay in OnStart and Finish.
 */
#include "platform/assets/InitializeOperation.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/assets/AssetError.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/BackgroundJob.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/Files.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;

namespace Assets {

namespace {

// The built-in package: its version file, then the manifest that file names, checked against it.
std::shared_ptr<const PackageManifest> LoadBuiltin(const fs::path& dir, const std::string& name,
                                                   const Ed25519::PublicKey& key, uint64_t& publication) {
    // The version file's size and digest decide whether the manifest's bytes are accepted, so a
    // manifest left from another build is refused before it is opened.
    auto vf = VersionFile::Open(Files::ReadBytes(dir / VersionFile::FileName(name)), key, name);
    publication = vf.publication;
    auto bytes = Files::ReadBytes(dir / vf.manifestFile);
    if (bytes.size() != vf.manifestSize || Engine::Sha256::Of(bytes) != vf.manifestSha256)
        throw AssetError("built-in manifest of " + name + " does not match its version file");
    return PackageManifest::Open(bytes, key, name, vf.version, vf.manifestSha256);
}

std::shared_ptr<const PackageManifest> LoadSimulation(const fs::path& file, const std::string& name,
                                                      fs::path& root) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError("cannot read simulation manifest " + file.string());
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::string what = "simulation manifest " + file.string();
    if (j.is_discarded() || !j.is_object()) throw AssetError(what + " is not JSON");
    try {
        PackageManifest::Draft m;
        m.package = j.at("package").get<std::string>();
        m.version = j.at("version").get<std::string>();
        if (m.package != name) throw AssetError(what + " is for package " + m.package);
        root = j.at("assetsRoot").get<std::string>();
        for (auto& bj : j.at("bundles")) {
            PackageManifest::Draft::Bundle b;
            b.name = bj.at("name").get<std::string>();
            for (auto& t : bj.at("tags")) {
                auto tag = t.get<std::string>();
                // Bundles refer to tags by index into one shared list, where each tag is entered
                // once: bundles tagged [a, b] and [b, c] give the list a, b, c and the indices 0,
                // 1 and 1, 2.
                auto it = std::find(m.tags.begin(), m.tags.end(), tag);
                if (it == m.tags.end()) it = m.tags.insert(m.tags.end(), tag);
                b.tags.push_back(static_cast<uint32_t>(it - m.tags.begin()));
            }
            // Added before its assets are read, since they take the index of the last bundle:
            // size() - 1 is 0 for the first bundle's assets. `b` is moved from here and must not
            // be used below.
            m.bundles.push_back(std::move(b));
            for (auto& a : bj.at("assets")) {
                auto loc = a.get<std::string>();
                if (!NameRules::IsSafeAssetPath(loc))
                    throw AssetError(what + " has an unsafe asset \"" + loc + "\"");
                m.assets.push_back({loc, static_cast<uint32_t>(m.bundles.size() - 1)});
            }
        }
        return std::make_shared<const PackageManifest>(PackageManifest::FromDraft(m, what));
    } catch (const nlohmann::json::exception& e) {
        // A missing key or a value of the wrong type throws from at() or get(); the AssetErrors
        // thrown above are not of this type and pass through unchanged.
        throw AssetError(what + ": " + e.what());
    }
}

}  // namespace

InitializeOperation::InitializeOperation(std::shared_ptr<ResourcePackage> package,
                                         std::shared_ptr<const InitializeParameters> params)
    : package_(std::move(package)), params_(std::move(params)) {}

void InitializeOperation::OnStart() {
    auto& pkg = *package_;
    // These refusals come before BeginInitialize and leave the package as it was; they must not
    // call AbandonInitialize, since the attempt under way may belong to another operation.
    if (pkg.IsInitialized()) return Fail("package " + pkg.Name() + " is initialised already");
    if (pkg.IsInitializing()) return Fail("package " + pkg.Name() + " is being initialised");
    if (!params_) return Fail("package " + pkg.Name() + ": no initialisation parameters");
    const std::string name = pkg.Name();
    Ed25519::PublicKey key{};
    fs::path builtinPkg;
    std::optional<CacheStore> cache;
    std::shared_ptr<PublicationRecord> publications;
    std::function<Loaded()> work;

    auto keyAndBuiltin = [&](const std::string& keyHex, const fs::path& root) -> bool {
        auto k = Ed25519::ParsePublicKey(keyHex);
        if (!k) {
            Fail("package " + name + ": the public key is not 64 hex digits");
            return false;
        }
        key = *k;
        fs::path base = root.empty() ? fs::path(Engine::Application::readOnlyDataFolder()) : root;
        builtinPkg = base / AssetSystem::BuiltinFolderName() / name;
        return true;
    };

    switch (params_->Mode()) {
        case PlayMode::Host: {
            auto& p = static_cast<const HostModeOptions&>(*params_);
            if (!keyAndBuiltin(p.publicKey, p.builtinRoot)) return;
            if (p.defaultHostServer.empty()) return Fail("package " + name + ": no host server address");
            fs::path cacheBase = p.cacheRoot.empty()
                                     ? fs::path(Engine::Application::persistentDataFolder()) / "AssetCache"
                                     : p.cacheRoot;
            cache.emplace(cacheBase / name, name);
            CacheStore store = *cache;
            publications = std::make_shared<PublicationRecord>(store);
            auto worker = AssetSystem::SharedWorker();
            Engine::LifetimeGuard guard = lifetime_.guard();
            std::weak_ptr<ResourcePackage> weak = package_;
            // Copied to a local so that the lambda captures the shared flag and not `this`; the
            // weak pointer likewise keeps the job from holding the package alive.
            auto waitedForCache = waitedForCache_;
            work = [=] {
                Loaded l;
                // Before anything in the cache is read: another launcher on this data folder may be
                // writing it. The wait ends with the other process, or with this one's shutdown.
                l.lock = CacheLock::Acquire(
                    store.root(), [&] { return guard.alive() && !worker->Stopped(); },
                    [&] {
                        // Set before the notice is posted, for WaitBriefly: once a notice is on
                        // its way, delivering the result directly could put Finish ahead of it and
                        // mark a finished package as waiting.
                        waitedForCache->store(true);
                        Engine::MainThread::PostGuarded(guard, [weak, root = store.root().string()] {
                            auto p = weak.lock();
                            if (!p) return;
                            p->MarkWaitingForCache();
                            AssetSystem::Warn("package " + p->Name() + ": the cache " + root +
                                              " is in use by another process; waiting for it to end");
                        });
                    });
                if (!l.lock) throw AssetError("stopped while waiting for the cache " + store.root().string());
                std::error_code ec;
                // No version file here just means nothing was built in, so there is no warning; a
                // package that fails to load gives one, and the cache can still supply a version.
                if (fs::exists(builtinPkg / VersionFile::FileName(name), ec)) {
                    try {
                        l.builtin = LoadBuiltin(builtinPkg, name, key, l.builtinPublication);
                        publications->RaiseFloor(l.builtinPublication);  // accepted by shipping it
                    } catch (const std::exception& e) {
                        l.warnings.push_back(std::string("built-in package ignored: ") + e.what());
                    }
                }
                if (auto v = store.LoadActiveVersion()) {
                    // The built-in package's own version has no manifest in the cache, unless the
                    // root's richer form of it was fetched (ManifestSource::Serves): that one wins.
                    const bool builtinVersion = l.builtin && l.builtin->version == *v;
                    std::error_code ec;
                    // With active version 7 and a built-in 7, an absent cached manifest selects
                    // the built-in one; a present one is opened, and the built-in steps in if that
                    // fails. With a built-in 6, a failure leaves `cached` null and adds a warning.
                    if (builtinVersion && !fs::exists(store.ManifestPath(*v), ec)) {
                        l.cached = l.builtin;
                    } else {
                        try {
                            l.cached = PackageManifest::Open(Files::ReadBytes(store.ManifestPath(*v)), key,
                                                             name, *v, store.LoadManifestMark(*v));
                        } catch (const std::exception& e) {
                            l.warnings.push_back(std::string("cached active version ignored: ") + e.what());
                            if (builtinVersion) l.cached = l.builtin;
                        }
                    }
                }
                return l;
            };
            break;
        }
        case PlayMode::Offline: {
            auto& p = static_cast<const OfflineModeOptions&>(*params_);
            if (!keyAndBuiltin(p.publicKey, p.builtinRoot)) return;
            work = [=] {
                Loaded l;
                // Not caught here, unlike in host mode: with no cache to turn to, a bad built-in
                // package fails the initialisation.
                l.builtin = LoadBuiltin(builtinPkg, name, key, l.builtinPublication);
                return l;
            };
            break;
        }
        case PlayMode::EditorSimulate: {
            auto& p = static_cast<const SimulationModeOptions&>(*params_);
            fs::path file = p.simulateManifestPath;
            work = [=] {
                Loaded l;
                l.simulated = LoadSimulation(file, name, l.simulateAssetsRoot);
                return l;
            };
            break;
        }
        default:
            return Fail("package " + name + ": unknown play mode");
    }
    // Reached only when the parameters passed; from here Finish has to end the attempt, with
    // CompleteInitialize or AbandonInitialize. Outside host mode `cache` and `publications` are
    // empty.
    pkg.BeginInitialize(key, builtinPkg, std::move(cache), std::move(publications));
    auto* host = dynamic_cast<const HostModeOptions*>(params_.get());
    if (host && host->prefetchUpdates) {
        // The version request and manifest update usually follow at once: their fetches start as
        // soon as what the device has is read, on a thread of their own.
        work = [work = std::move(work), ahead = pkg.PrefetchInputs(*host), atStart = host->prefetchAtStart] {
            Loaded l = work();
            // Comes after work(), whose result holds the cache lock, so nothing is removed while
            // another process still owns the cache.
            ahead.cache.RemoveStaleStaged();
            if (!atStart) return l;
            auto in = ahead;
            // The cached manifest wins over the built-in. `cached` may itself be the built-in one,
            // when that is the active version, so activeSaved does not tell which file the
            // manifest was read from.
            in.active = l.cached ? l.cached : l.builtin;
            in.activeSaved = l.cached != nullptr;
            in.builtin = l.builtin;
            l.prefetch = UpdatePrefetch::Start(std::move(in));
            return l;
        };
    }
    job_ = BackgroundJob::Run<Loaded>(lifetime_.guard(), std::move(work),
                                      [this](JobOutcome<Loaded> r) { Finish(std::move(r)); });
}

void InitializeOperation::OnUpdate() {}

// Taking job_ makes a second call do nothing. If the job ends by the deadline its result is
// delivered here, on the caller's thread, except after a wait for the cache.
void InitializeOperation::WaitBriefly(std::chrono::steady_clock::time_point deadline) {
    auto job = std::exchange(job_, nullptr);
    if (job && job->WaitUntil(deadline) && !waitedForCache_->load()) job->Deliver();
}

void InitializeOperation::Finish(JobOutcome<Loaded> r) {
    auto& pkg = *package_;
    if (!r.value) {
        pkg.AbandonInitialize();
        return Fail("package " + pkg.Name() + " failed to initialise: " + r.error);
    }
    Loaded l = std::move(*r.value);
    for (auto& w : l.warnings) AssetSystem::Warn("package " + pkg.Name() + ": " + w);
    // The lock moves into the package along with the manifests, so it is not released when `l`
    // goes away at the end of this method.
    pkg.CompleteInitialize({.params = params_,
                            .builtin = l.builtin,
                            .cached = l.cached,
                            .simulated = l.simulated,
                            .simulateAssetsRoot = l.simulateAssetsRoot,
                            .prefetch = std::move(l.prefetch),
                            .lock = std::move(l.lock)});
    AssetSystem::Info(
        "package " + pkg.Name() + " initialised in " + Engine::EnumValueName(pkg.Mode()) + " mode" +
        (pkg.ActiveManifest() ? ", version " + pkg.ActiveVersion() : ", no version on this device yet"));
    Succeed();
}

}  // namespace Assets
