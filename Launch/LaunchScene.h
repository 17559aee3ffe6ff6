#pragma once
// The launch sequence: logging level, game clock, the launch event, the launcher's record, quality
// level, prompt texts, log forwarding and the SDK manager, the loading page and the patch pipeline;
// when the pipeline is done, the supplementary metadata, the game code module from the resource
// package (checked against its signed manifest entry), its entry point "GameApp"."Start", the
// hot-start event, and the calls queued for the game code. Lives on the "Launch" object of the
// first scene, which the boot component creates. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/assets/PlayMode.h"
#include "platform/assets/RawFileHandle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/TypeName.h"

class UILoadingAsset;

class LaunchScene : public Engine::Component {
  public:
    class LaunchSceneOpenData {
      public:
        Assets::PlayMode PlayMode = Assets::PlayMode::Host;
    };

    LaunchSceneOpenData OpenData;

    void OnEnter(const LaunchSceneOpenData& openData);
    // The same as the patch-completion hook, for callers outside the launcher.
    void ReadyAndStartGame();
    // Metadata, game module, entry point, hot-start event, queued calls.
    void GameStart();
    // Marks the game code as running and runs the calls queued for it.
    void OnHotfixStarted();

    // Failed attempts to load the supplementary metadata in this process.
    static int32_t ErrorCount() { return errorCount; }
    // The game module could not be loaded even after it was patched again: the hot-update failure
    // box is up and waits for the player (retry or quit).
    static bool IsHeldByCodeFailure() { return heldByCodeFailure; }

  private:
    void QualitySetting();
    void InitBaseMods();
    void OnPatchSuccess();
    // Points the patch manager's completion hook at OnPatchSuccess (for each run of the pipeline).
    void InstallPatchOverHook();
    Engine::Routine StartGame();
    static void LoadMetadataForAOTAssemblies();
    // The game module's bytes from the package, checked against its signed manifest entry; none
    // when they cannot be read (the failure is handled by OnGameCodeFailed).
    std::optional<Assets::RawFileHandle> ReadGameModule();
    // Loads the module read by ReadGameModule and calls its entry point; false when it could not be
    // loaded (handled by OnGameCodeFailed).
    bool LoadAssemblyMobileDevice(const Assets::RawFileHandle& file);
    // A game module that cannot be read or loaded: patched again once (a damaged cached copy has
    // been evicted and is fetched again), after that the hot-update failure box.
    void OnGameCodeFailed(const std::string& why);
    void PatchAgain();
    void ShowCodeFailureBox();
    // For a process where the game module is already loaded (the authoring tool's simulation):
    // takes it by name instead of loading it from the package.
    void LoadAssemblyEditor();

    Engine::Ref<UILoadingAsset> loadingUI;
    static inline int32_t errorCount = 0;
    int32_t codePatchAgainCount = 0;
    static inline bool heldByCodeFailure = false;
};

QOR_CLASS_NAME(LaunchScene, "LaunchScene", "LaunchScene")
