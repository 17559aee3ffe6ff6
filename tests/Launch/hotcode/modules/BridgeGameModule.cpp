// The game code module behind the bridge tests: the entry point, the SDK notices, a failing entry
// point, the look-up faults the bridge must log, and a probe of the launcher's singletons.
#include <stdexcept>

#include "libbase/LogicTimerMgr.h"
#include "libbase/NetMessageMgr.h"
#include "platform/engine/Log.h"
#include "platform/hotcode/ModuleTableBuilder.h"

namespace {

struct GameApp {
    static void Start() { Engine::Log::Info("GameApp.Start ran"); }
};

struct GameAppCalls {
    static void SDK_OnSDKInitEnd() { Engine::Log::Info("SDK_OnSDKInitEnd ran"); }
    static void Post(HotCode::ObjectArray& args) { args.emplace_back(std::string("posted")); }
};

struct InstanceApp {
    void Start() { Engine::Log::Info("InstanceApp.Start ran"); }
};

struct Twice {
    static void Start() { Engine::Log::Info("Twice.Start ran"); }
    static void Start(int) {}
};

struct Thrower {
    static void Start() { throw std::logic_error("entry point failed"); }
};

// Hands back the instances the module itself reaches through the launcher's singletons.
struct Probe {
    static void Singletons(HotCode::ObjectArray& out) {
        out.emplace_back(static_cast<void*>(Qor::Utils::LogicTimerMgr::Instance()));
        out.emplace_back(static_cast<void*>(Qor::EventSystem::EventDispatcher::NetMessageMgr::Instance()));
    }
};

}  // namespace

HOTCODE_MODULE_BEGIN("BridgeGame")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &GameApp::Start)
HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
HOTCODE_METHOD("SDK_OnSDKInitEnd", &GameAppCalls::SDK_OnSDKInitEnd)
HOTCODE_METHOD("Post", &GameAppCalls::Post)
HOTCODE_TYPE("InstanceApp")
HOTCODE_METHOD("Start", &InstanceApp::Start)
HOTCODE_TYPE("Twice")
HOTCODE_METHOD("Start", static_cast<void (*)()>(&Twice::Start))
HOTCODE_METHOD("Start", static_cast<void (*)(int)>(&Twice::Start))
HOTCODE_TYPE("Thrower")
HOTCODE_METHOD("Start", &Thrower::Start)
HOTCODE_TYPE("Probe")
HOTCODE_METHOD("Singletons", &Probe::Singletons)
HOTCODE_MODULE_END()
