#pragma once
// What a package needs to start in each play mode. The caller fills one of the three and hands it
// to ResourcePackage::Initialize; the package keeps it (and the services it points to) for its life.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/assets/IDecryptionServices.h"
#include "platform/assets/IQueryServices.h"
#include "platform/assets/PlayMode.h"

namespace Assets {

struct InitializeParameters {
    virtual ~InitializeParameters() = default;
    virtual PlayMode Mode() const = 0;

    // Reads bundles that the manifest marks as scrambled; may be null when none are.
    std::shared_ptr<IDecryptionServices> decryptionServices;
};

struct SimulationModeOptions : InitializeParameters {
    PlayMode Mode() const override { return PlayMode::EditorSimulate; }
    // What AssetSystem::SimulateBuild returned.
    std::string simulateManifestPath;
};

struct OfflineModeOptions : InitializeParameters {
    PlayMode Mode() const override { return PlayMode::Offline; }
    // The public half of the key the pack is signed with: 64 hex digits (a launch setting).
    std::string publicKey;
    // The read-only data folder; empty means Engine::Application::readOnlyDataFolder().
    std::filesystem::path builtinRoot;
};

struct HostModeOptions : InitializeParameters {
    PlayMode Mode() const override { return PlayMode::Host; }
    std::string publicKey;
    std::filesystem::path builtinRoot;
    // Tells whether a bundle ships in the application package; when null, the built-in folder is
    // looked at directly.
    std::shared_ptr<IQueryServices> queryServices;
    // The resource root addresses, e.g. "https://cdn.example/android/100"; requests go to the
    // default one first and to the fallback one when that fails (when they differ).
    std::string defaultHostServer;
    std::string fallbackHostServer;
    // The cache folder; empty means "<persistent data folder>/AssetCache".
    std::filesystem::path cacheRoot;
    // A bundle transfer counts as stalled, and is tried again, when it brings fewer than this many
    // bytes a second over a window of that many seconds (besides the downloader's time-out for
    // silence, which a server sending a byte now and then never reaches). The default passes a slow
    // mobile link; 0 turns the check off.
    int64_t downloadMinimumBytesPerSecond = 1024;
    int downloadRateWindowSeconds = 30;
    // After the package starts, and after a version request, fetch the offered version file and
    // its manifest ahead on a helper thread (UpdatePrefetch), so that the version request and the
    // manifest update that follow finish without waiting. Nothing the device uses changes until
    // the manifest update. A version file fetched ahead serves a version request started within
    // prefetchFreshSeconds of its fetch.
    bool prefetchUpdates = true;
    double prefetchFreshSeconds = 3;
    // Whether that work starts with the package. An application that must ask something else
    // first (whether the launch may go on at all) turns it off, so that the package makes no
    // request of the resource root before its first version request; the manifest is then still
    // fetched ahead once that request has the version file.
    bool prefetchAtStart = true;
};

}  // namespace Assets
