// A game code module that answers the SDK manager's two notices with a log line each.
#include "platform/engine/Log.h"
#include "platform/hotcode/ModuleTableBuilder.h"

namespace {

struct GameApp {
    static void Start() { Engine::Log::Info("GameApp.Start ran"); }
};

struct GameAppCalls {
    static void SDK_OnSDKInitEnd() { Engine::Log::Info("game: SDK_OnSDKInitEnd"); }
    static void SDK_OnFirebaseInitEnd() { Engine::Log::Info("game: SDK_OnFirebaseInitEnd"); }
};

}  // namespace

HOTCODE_MODULE_BEGIN("SdkNoticeGame")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &GameApp::Start)
HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
HOTCODE_METHOD("SDK_OnSDKInitEnd", &GameAppCalls::SDK_OnSDKInitEnd)
HOTCODE_METHOD("SDK_OnFirebaseInitEnd", &GameAppCalls::SDK_OnFirebaseInitEnd)
HOTCODE_MODULE_END()
