#pragma once
// The desktop face of the commerce simulator: the process's one SimulatorCore, whose answers go to
// the engine's send-message for object "PierSDKCallback", method "SDKCallBack", as a device's do.
// The desktop delegate of the commerce facade calls the core directly. Main thread.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/commerce/SimulatorCore.h"

namespace Commerce {

class DesktopCommerce {
  public:
    static constexpr const char* kAnswerObject = "PierSDKCallback";
    static constexpr const char* kAnswerMethod = "SDKCallBack";
    static constexpr const char* kConfigFile = "Commerce/DesktopSimulator.json";
    static constexpr const char* kDataFolder = "CommerceSimulator";

    struct Options {
        std::optional<std::string> configText;  // wins over configFile
        std::filesystem::path configFile;       // empty: <read-only data folder>/kConfigFile when present
        std::filesystem::path dataFolder;       // empty: <persistent data folder>/kDataFolder
        bool manualTime = false;                // tests: the simulator's clock moves by Advance only
    };

    // How the next Core() is made. A running core is shut down first.
    static void Configure(Options options);
    // The simulator, made on first use. A configuration that cannot be read is logged as an error
    // and the defaults serve.
    static SimulatorCore& Core();
    static bool Running();
    // The configuration the options name (their text, their file, or the read-only data folder's
    // kConfigFile); one that cannot be read is logged as an error and the defaults serve. Every face
    // of the simulator reads its configuration this way.
    static SimulatorConfig ReadConfig(const Options& o);
    // Where the options keep the simulator's state: their data folder, else the persistent data
    // folder's kDataFolder. Shared by every face like ReadConfig.
    static std::filesystem::path DataFolder(const Options& o);
    // Stops the simulator's thread and drops its unsent answers; its state stays on disk, so the
    // next Core() is the same device after a restart.
    static void Shutdown();
};

}  // namespace Commerce
