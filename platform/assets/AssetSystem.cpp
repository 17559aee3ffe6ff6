/*
 * Keeps the asset layer's state in one object per process and reaches it through static functions.
 * The operation system doubles as the sign of being initialised: Initialize makes it together with
 * the network worker, and Shutdown takes both down again, threads first and packages after. Calls
 * that need either of them throw AssetError outside that span, while package lookup, the default
 * package, logging and SimulateBuild work without that check.
 */
#include "platform/assets/AssetSystem.h"

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetError.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/HelperThreads.h"
#include "platform/assets/NameRules.h"
#include "platform/assets/OperationSystem.h"
#include "platform/assets/PackDescription.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"

namespace Assets {

namespace {
struct State {
    AssetSystem::Logger logger;
    std::unique_ptr<OperationSystem> operations;
    std::shared_ptr<DownloadWorker> worker;
    std::map<std::string, std::shared_ptr<ResourcePackage>> packages;
    std::shared_ptr<ResourcePackage> defaultPackage;
};
// Made on first use. Initialize calls this before it registers the exit handler, so the handler
// runs before this object is destroyed and can still read the worker.
State& S() {
    static State s;
    return s;
}
void Require() {
    if (!S().operations) throw AssetError("the asset system is not initialised");
}
// At process exit the layer's threads stop, and the helpers are waited for, before the libraries
// they use tear themselves down (this handler is registered after those libraries started, so it
// runs before theirs). Nothing is freed here: static destruction follows.
void StopThreadsAtExit() {
    // The worker is null after a Shutdown; the helpers are waited for either way.
    if (auto& w = S().worker) w->Stop();
    HelperThreads::WaitAll();
}
}  // namespace

void AssetSystem::Initialize(Logger logger) {
    auto& s = S();
    if (s.operations) return;
    s.logger = std::move(logger);
    s.operations = std::make_unique<OperationSystem>();
    s.worker = std::make_shared<DownloadWorker>();
    // A static initialiser runs once, so starting again after a Shutdown does not register the
    // handler twice.
    static const bool registered = std::atexit(StopThreadsAtExit) == 0;
    (void)registered;
}

void AssetSystem::Shutdown() {
    auto& s = S();
    if (!s.operations) return;
    s.worker->Stop();  // its transfers end now, so the helpers' fetches fail at once
    HelperThreads::WaitAll();
    // Drops this reference only: a helper or caller holding SharedWorker's pointer keeps the
    // stopped worker alive.
    s.worker.reset();
    s.operations->Clear();
    s.operations.reset();
    // A package that someone still holds lets go of its cache: a later start may take it.
    for (auto& [name, package] : s.packages) package->ReleaseCache();
    s.packages.clear();
    s.defaultPackage.reset();
    // Cleared last, so a warning given while the packages are let go still reaches the caller's
    // logger.
    s.logger = {};
}

bool AssetSystem::IsInitialized() {
    return S().operations != nullptr;
}

std::optional<double> AssetSystem::ServerWaitSecondsLeft() {
    // Shutdown drops the worker before the operations, so the layer can count as initialised with
    // no worker for a moment.
    if (!IsInitialized() || !S().worker) return std::nullopt;
    return S().worker->ServerWaitSecondsLeft();
}

void AssetSystem::SetOperationSystemMaxTimeSlice(long milliseconds) {
    Require();
    S().operations->SetTimeSliceMilliseconds(milliseconds);
}

std::shared_ptr<ResourcePackage> AssetSystem::CreatePackage(const std::string& name) {
    Require();
    if (!NameRules::IsSafeToken(name)) throw AssetError("\"" + name + "\" is not a valid package name");
    // operator[] adds a null pointer for a new name, so a non-null one means the name is taken.
    // The reference then fills the map's own slot.
    auto& p = S().packages[name];
    if (p) throw AssetError("package " + name + " exists already");
    p = std::make_shared<ResourcePackage>(name);
    return p;
}

std::shared_ptr<ResourcePackage> AssetSystem::FindPackage(const std::string& name) {
    auto it = S().packages.find(name);
    return it == S().packages.end() ? nullptr : it->second;
}

// The package need not be one from the map. Null clears the default, after which ReadRawFile
// throws.
void AssetSystem::SetDefaultPackage(std::shared_ptr<ResourcePackage> package) {
    S().defaultPackage = std::move(package);
}

std::shared_ptr<ResourcePackage> AssetSystem::GetDefaultPackage() {
    return S().defaultPackage;
}

RawFileHandle AssetSystem::ReadRawFile(const std::string& location) {
    // The copy keeps the package alive through the read even if the default is replaced meanwhile.
    auto p = S().defaultPackage;
    if (!p) throw AssetError("no default package to load \"" + location + "\" from");
    return p->ReadRawFile(location);
}

std::string AssetSystem::SimulateBuild(const std::string& packageName,
                                       const std::filesystem::path& packDescription) {
    PackDescription d = PackDescription::Load(packDescription);
    if (d.package != packageName)
        throw AssetError("pack description " + packDescription.string() + " is for package " + d.package);
    nlohmann::ordered_json j;
    j["package"] = d.package;
    j["version"] = d.version.empty() ? "Simulate" : d.version;
    // Absolute, so the result does not depend on the reader's working directory: "art/../raw" seen
    // from /work becomes "/work/raw". The normalising is on the text alone and does not resolve
    // symbolic links.
    j["assetsRoot"] = std::filesystem::absolute(d.assetsRoot).lexically_normal().string();
    j["bundles"] = nlohmann::ordered_json::array();
    for (auto& b : d.bundles)
        j["bundles"].push_back({{"name", b.name}, {"tags", b.tags}, {"assets", b.assets}});
    auto dir = std::filesystem::path(Engine::Application::persistentDataFolder()) / "AssetSimulate";
    std::filesystem::create_directories(dir);
    auto path = dir / (packageName + ".simulate.json");
    Engine::AtomicFile::Write(path, j.dump(1));
    return path.string();
}

void AssetSystem::StartOperation(std::shared_ptr<AssetOperation> op) {
    Require();
    S().operations->Start(std::move(op));
}

OperationSystem& AssetSystem::Operations() {
    Require();
    return *S().operations;
}

DownloadWorker& AssetSystem::Worker() {
    Require();
    return *S().worker;
}

std::shared_ptr<DownloadWorker> AssetSystem::SharedWorker() {
    Require();
    return S().worker;
}

// Needs no Initialize: with no logger set, as before it or after Shutdown, the text goes to the
// engine log.
void AssetSystem::Warn(const std::string& text) {
    if (S().logger)
        S().logger(Engine::LogType::Warning, "[assets] " + text);
    else
        Engine::Log::Warning("[assets] " + text);
}

void AssetSystem::Error(const std::string& text) {
    if (S().logger)
        S().logger(Engine::LogType::Error, "[assets] " + text);
    else
        Engine::Log::Error("[assets] " + text);
}

void AssetSystem::Info(const std::string& text) {
    if (S().logger)
        S().logger(Engine::LogType::Log, "[assets] " + text);
    else
        Engine::Log::Info("[assets] " + text);
}

}  // namespace Assets
