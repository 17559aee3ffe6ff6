// The frame loop when game code changes what the loop is walking: routines that stop or destroy
// their own host, parents stopped while a nested routine runs, components added or destroyed from
// inside the engine's own callbacks, and destruction requested while a scene load tears objects down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

using namespace Engine;

namespace {

struct Host : Component {};

// Runs `onDestroy` from its destruction hook and counts the hook.
struct Hook : Component {
    std::function<void(Hook*)> onDestroy;
    int* destroyed = nullptr;
    void OnDestroy() override {
        if (destroyed) ++*destroyed;
        if (onDestroy) onDestroy(this);
    }
};

class EngineHazards : public ::testing::Test {
  protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    Runtime& rt = Runtime::Get();
    std::vector<std::string> log;
};

TEST_F(EngineHazards, StoppingAParentStopsTheNestedRoutineItWaitsFor) {
    auto* host = SceneObject::Create("H")->AddComponent<Host>();
    // The child works on the parent's local by reference: it must not outlive the parent's frame.
    auto child = [&](std::string& text) -> Routine {
        for (;;) {
            co_await NextFrame{};
            text += "+";
            log.push_back(text);
        }
    };
    auto parent = [&]() -> Routine {
        std::string text(40, 'x');  // on the heap, so a use after the frame is gone is caught
        co_await child(text);
        log.push_back("parent resumed");
    };
    auto h = host->StartRoutine(parent());
    rt.Step(0.016);
    ASSERT_EQ(log.size(), 1u);
    host->StopRoutine(h);
    EXPECT_TRUE(h.IsFinished());
    for (int i = 0; i < 3; i++) rt.Step(0.016);
    EXPECT_EQ(log.size(), 1u) << "the nested routine went on after its parent was stopped";
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(EngineHazards, ANestedRoutineThatStopsItsParentEndsWithIt) {
    auto* host = SceneObject::Create("H")->AddComponent<Host>();
    RoutineHandle parentHandle;
    auto child = [&]() -> Routine {
        co_await NextFrame{};
        host->StopRoutine(parentHandle);
        log.push_back("child after stop");
        co_await NextFrame{};
        log.push_back("child resumed");
    };
    auto parent = [&]() -> Routine {
        co_await child();
        log.push_back("parent resumed");
    };
    parentHandle = host->StartRoutine(parent());
    for (int i = 0; i < 4; i++) rt.Step(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"child after stop"}));
    EXPECT_TRUE(parentHandle.IsFinished());
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(EngineHazards, RoutineThatStopsOrDestroysItsOwnHost) {
    auto* go = SceneObject::Create("H");
    auto* host = go->AddComponent<Host>();
    auto stopper = [&]() -> Routine {
        co_await NextFrame{};
        host->StopAllRoutines();
        log.push_back("stopped");  // runs on to its next wait, then ends
        co_await NextFrame{};
        log.push_back("after stop");
    };
    auto other = [&]() -> Routine {
        for (;;) {
            co_await NextFrame{};
            log.push_back("other");
        }
    };
    auto a = host->StartRoutine(stopper());
    auto b = host->StartRoutine(other());
    for (int i = 0; i < 3; i++) rt.Step(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"stopped"}));
    EXPECT_TRUE(a.IsFinished());
    EXPECT_TRUE(b.IsFinished());

    log.clear();
    auto destroyer = [&]() -> Routine {
        co_await NextFrame{};
        Object::Destroy(go);
        log.push_back("requested");
        co_await NextFrame{};
        log.push_back("after destroy");
    };
    auto c = host->StartRoutine(destroyer());
    for (int i = 0; i < 3; i++) rt.Step(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"requested"}));
    EXPECT_TRUE(c.IsFinished());
    EXPECT_FALSE(SceneObject::Find("H"));
}

TEST_F(EngineHazards, ComponentsAddedFromEngineCallbacksOnTheSameObject) {
    // A message receiver adds components to its own object while the delivery walks that object.
    auto* go = SceneObject::Create("Target");
    int delivered = 0;
    auto* first = go->AddComponent<Host>();
    first->RegisterMessageReceiver("Grow", [&](const std::string&) {
        delivered++;
        for (int i = 0; i < 64; i++) go->AddComponent<Host>();
    });
    go->AddComponent<Host>()->RegisterMessageReceiver("Grow", [&](const std::string&) { delivered++; });
    rt.PostMessage("Target", "Grow", "");
    rt.Step(0.016);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(go->components().size(), 66u);

    // A destruction hook adds a component to the object being destroyed: the new one goes with it.
    int destroyed = 0;
    auto* dying = SceneObject::Create("Dying");
    auto* hook = dying->AddComponent<Hook>();
    hook->destroyed = &destroyed;
    hook->onDestroy = [&](Hook* self) {
        for (int i = 0; i < 64; i++) self->sceneObject()->AddComponent<Hook>()->destroyed = &destroyed;
    };
    Object::Destroy(dying);
    rt.Step(0.016);
    EXPECT_EQ(destroyed, 65);
    EXPECT_FALSE(SceneObject::Find("Dying"));
}

TEST_F(EngineHazards, DestroyRequestedWhileASceneLoadTearsObjectsDown) {
    int destroyedA = 0, destroyedB = 0;
    auto* a = SceneObject::Create("A")->AddComponent<Hook>();
    auto* bObject = SceneObject::Create("B");
    auto* b = bObject->AddComponent<Hook>();
    a->destroyed = &destroyedA;
    b->destroyed = &destroyedB;
    // A's hook asks for B's destruction; the scene load destroys and frees B in the same pass.
    a->onDestroy = [bObject, b](Hook*) {
        Object::Destroy(bObject);
        Object::Destroy(b);
    };
    rt.LoadScene("Next");
    rt.Step(0.016);
    rt.Step(0.016);
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(destroyedB, 1);
    EXPECT_TRUE(rt.AllObjects().empty());
}

}  // namespace
