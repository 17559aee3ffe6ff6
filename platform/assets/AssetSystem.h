#pragma once
// The asset-bundle manager: the packages by name and the default package, the operation system
// that the frame loop advances within a time slice, and the network thread. One per process.
// Initialize before use; Shutdown stops the network thread, waits for the helper threads to end
// and forgets every package (tests call it before Engine::Runtime::Reset, which drops frame hooks).
// At process exit the threads are stopped and waited for in any case. Main thread only, except Worker(),
// whose requests any thread may make.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/RawFileHandle.h"
#include "platform/engine/Log.h"

namespace Assets {

class ResourcePackage;
class OperationSystem;
class DownloadWorker;
class AssetOperation;

class AssetSystem {
  public:
    using Logger = std::function<void(Engine::LogType type, const std::string& text)>;

    // Without a logger, messages go to the engine log. A second call while initialised does nothing.
    static void Initialize(Logger logger = {});
    static void Shutdown();
    static bool IsInitialized();
    // While every transfer of the layer waits to try the server again (a retry's wait), the
    // seconds until the next try; none otherwise, and before Initialize. What the loading page and
    // the terminal show as "waiting for the server".
    static std::optional<double> ServerWaitSecondsLeft();

    // The most time the operations may take in one frame, in milliseconds (30 by default).
    static void SetOperationSystemMaxTimeSlice(long milliseconds);

    // Throws AssetError when the name is taken or is not a safe name.
    static std::shared_ptr<ResourcePackage> CreatePackage(const std::string& name);
    // nullptr when there is no such package.
    static std::shared_ptr<ResourcePackage> FindPackage(const std::string& name);
    static void SetDefaultPackage(std::shared_ptr<ResourcePackage> package);
    static std::shared_ptr<ResourcePackage> GetDefaultPackage();
    // ReadRawFile of the default package; throws AssetError when there is none.
    static RawFileHandle ReadRawFile(const std::string& location);

    // The folder below the read-only data folder that holds built-in packages.
    static std::string BuiltinFolderName() { return "BuiltinPackages"; }
    // Editor simulation: reads a pack description, resolves its assets in place (nothing is built),
    // writes the result to "<persistent data folder>/AssetSimulate/<package>.simulate.json" and
    // returns that path for SimulationModeOptions. Throws AssetError.
    static std::string SimulateBuild(const std::string& packageName,
                                     const std::filesystem::path& packDescription);

    // For the package's operations.
    static void StartOperation(std::shared_ptr<AssetOperation> op);
    static OperationSystem& Operations();
    static DownloadWorker& Worker();
    // The same for helper threads that start requests and wait on them: it stays valid for them
    // after Shutdown (its requests then fail at once).
    static std::shared_ptr<DownloadWorker> SharedWorker();
    static void Warn(const std::string& text);
    static void Info(const std::string& text);
    static void Error(const std::string& text);
};

}  // namespace Assets
