#pragma once
// The launch sequence: logging level, game clock, the launch event, the launcher's record, quality
// level, prompt texts, log forwarding and the SDK manager, the loading page and the patch pipeline;
// when the pipeline is done, the supplementary metadata, the game code module from the resource
// package (checked against its signed manifest entry), its entry point "GameApp"."Start", the
// hot-start event, and the calls queued for the game code. Lives on the "Launch" object of the
// first scene, which the boot component creates. Main thread only.
#include <cstdint>

#include "platform/assets/PlayMode.h"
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

  private:
    void QualitySetting();
    void InitBaseMods();
    void OnPatchSuccess();
    Engine::Routine StartGame();
    static void LoadMetadataForAOTAssemblies();
    void LoadAssemblyMobileDevice();
    // For a process where the game module is already loaded (the authoring tool's simulation):
    // takes it by name instead of loading it from the package.
    void LoadAssemblyEditor();

    Engine::Ref<UILoadingAsset> loadingUI;
    static inline int32_t errorCount = 0;
};

QOR_CLASS_NAME(LaunchScene, "LaunchScene", "LaunchScene")
