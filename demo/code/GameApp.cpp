// The demo game: a code module that the launcher downloads, checks, loads and starts. Its entry
// point puts a small game object into the scene that counts frames and says so once a second.
#include "libbase/DebugUtils.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"
#include "platform/hotcode/ModuleTableBuilder.h"

using Qor::Utils::DebugUtils;

namespace {

class DemoGameLoop : public Engine::Component {
public:
    void Start() override { StartRoutine(Heartbeat()); }

private:
    Engine::Routine Heartbeat() {
        for (int second = 1;; second++) {
            co_await Engine::WaitSeconds(1.0);
            DebugUtils::Log("Demo game: {0} s played, frame {1}", second, Engine::Time::frameCount());
            Engine::Trace::Write("demo_heartbeat", {{"seconds", second}});
        }
    }
};

}  // namespace

class GameApp {
public:
    static void Start() {
        DebugUtils::Log("Demo game started");
        Engine::Trace::Write("demo_started");
        auto* go = Engine::SceneObject::Create("DemoGame");
        go->MarkPersistent();
        go->AddComponent<DemoGameLoop>();
    }
};

namespace Vantor2::HotFix {
class GameAppCalls {
public:
    static void SDK_OnSDKInitEnd() { DebugUtils::Log("Demo game: the game services are ready"); }
    static void SDK_OnFirebaseInitEnd() { DebugUtils::Log("Demo game: analytics and remote configuration are ready"); }
};
}  // namespace Vantor2::HotFix

HOTCODE_MODULE_BEGIN("GameCode")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &GameApp::Start)
HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
HOTCODE_METHOD("SDK_OnSDKInitEnd", &Vantor2::HotFix::GameAppCalls::SDK_OnSDKInitEnd)
HOTCODE_METHOD("SDK_OnFirebaseInitEnd", &Vantor2::HotFix::GameAppCalls::SDK_OnFirebaseInitEnd)
HOTCODE_MODULE_END()
