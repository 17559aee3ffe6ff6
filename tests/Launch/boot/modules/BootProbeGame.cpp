// A game module for the boot tests: its entry point says it ran (or throws, when built as the
// throwing variant), and the calls the launcher queues for the game code say when they arrive.
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/hotcode/ModuleTableBuilder.h"

class GameApp {
  public:
    static void Start() {
#ifdef BOOT_PROBE_THROWS
        throw std::runtime_error("the probe game failed to start");
#else
        Engine::Log::Info("probe: GameApp.Start");
#endif
    }
};

class GameAppCalls {
  public:
    static void SDK_OnSDKInitEnd() { Engine::Log::Info("probe: SDK_OnSDKInitEnd"); }
    static void SDK_OnFirebaseInitEnd() { Engine::Log::Info("probe: SDK_OnFirebaseInitEnd"); }
};

HOTCODE_MODULE_BEGIN(BOOT_PROBE_NAME)
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &GameApp::Start)
HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
HOTCODE_METHOD("SDK_OnSDKInitEnd", &GameAppCalls::SDK_OnSDKInitEnd)
HOTCODE_METHOD("SDK_OnFirebaseInitEnd", &GameAppCalls::SDK_OnFirebaseInitEnd)
HOTCODE_MODULE_END()
