// The frame loop contains faults: whatever game callback throws, the exception reaches the log as an
// exception entry, the rest of the frame runs, and the end-of-frame work (destruction, scene load,
// preference save) is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeName.h"

using namespace Engine;

// Declared names come first in the log's texts (a named namespace: the declarations need linkage).
namespace frame_faults {

// Makes game callbacks throw and checks what the frame loop does with the exception. A Thrower
// raises Boom from the callback named in `armed`, while Counter components show whether the rest
// of the frame still ran. The FrameFaults fixture listens to the log and keeps each entry, and the
// cases read the exception entries from there after stepping the runtime. Work is requested before
// a step and its outcome is read afterwards, through Ref handles for objects that may be gone by
// then. The runtime and the log are shared by the process, so the fixture resets the one and
// unhooks from the other around each case.
struct Boom : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws from whichever callback is armed.
struct Thrower : Component {
    std::string armed;  // "Start", "Update", ...
    int updates = 0, destroyed = 0;
    // Throws only when the caller's name equals `armed`. The name is cleared first because nothing
    // after the throw would run. One arming therefore gives one exception, and a test that wants a
    // second must arm again.
    void Fire(const char* where) {
        if (armed != where) return;
        armed.clear();  // once
        throw Boom(std::string("from ") + where);
    }
    void OnCreate() override { Fire("OnCreate"); }
    void Start() override { Fire("Start"); }
    void Update() override {
        // Counted before the possible throw, so a failing update is included in the count.
        updates++;
        Fire("Update");
    }
    void OnFixedStep() override { Fire("OnFixedStep"); }
    void OnDestroy() override {
        destroyed++;
        Fire("OnDestroy");
    }
    void OnPause(bool) override { Fire("OnPause"); }
    void OnQuit() override { Fire("OnQuit"); }
};

}  // namespace frame_faults

// The log uses both names: the full one begins the entry's text ("Tests.Boom: from Update") and
// the short one begins the stack ("Thrower.Update on ...").
QOR_CLASS_NAME(frame_faults::Boom, "Boom", "Tests.Boom")
QOR_CLASS_NAME(frame_faults::Thrower, "Thrower", "Tests.Thrower")

namespace {
using frame_faults::Boom;
using frame_faults::Thrower;

// Counts calls and never throws from its own callbacks. It also serves as a plain host for message
// receivers and routines.
struct Counter : Component {
    int updates = 0, destroyed = 0;
    void Update() override { updates++; }
    void OnDestroy() override { destroyed++; }
};

// The texts are stored as copies because the log hands its listeners references.
struct Entry {
    std::string text, stack;
    LogType type;
};

class FrameFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resetting first gives each case an empty runtime, whatever ran before it.
        Runtime::Get().Reset();
        Log::setEcho(false);
        Log::messageReceived().Add(listener);
    }
    void TearDown() override {
        // The listener captures this fixture, so it must leave the process-wide event before the
        // fixture is destroyed. Being a member, it is the same handler that was added, which is
        // how Remove finds it.
        Log::messageReceived().Remove(listener);
        Log::setEcho(true);
        Runtime::Get().Reset();
    }
    // Keeps just the exception entries, so ordinary log messages do not disturb the counts in the
    // tests.
    std::vector<Entry> Exceptions() const {
        std::vector<Entry> v;
        for (auto& e : entries)
            if (e.type == LogType::Exception) v.push_back(e);
        return v;
    }
    Runtime& rt = Runtime::Get();
    std::vector<Entry> entries;
    Event<const std::string&, const std::string&, LogType>::Handler listener =
        [this](const std::string& text, const std::string& stack, LogType type) {
            entries.push_back({text, stack, type});
        };
};

TEST_F(FrameFaults, AThrowingUpdateIsLoggedAndTheFrameStillEnds) {
    auto* bad = SceneObject::Create("Bad")->AddComponent<Thrower>();
    bad->armed = "Update";
    auto* after = SceneObject::Create("After")->AddComponent<Counter>();
    // The frame also loads a scene. Marking this object persistent keeps it alive through the
    // load, so its counter can be read afterwards.
    after->sceneObject()->MarkPersistent();
    auto* doomed = SceneObject::Create("Doomed")->AddComponent<Counter>();
    std::vector<std::string> loaded;
    rt.sceneLoaded.Add([&](const std::string& name) { loaded.push_back(name); });
    // Destruction and the scene load are only requested here. Both are carried out during the
    // step, which is why `doomed` can still be used two lines below.
    Object::Destroy(doomed->sceneObject());
    rt.LoadScene("Next");
    // A Ref compares equal to null once its object is destroyed, which a raw pointer would not do.
    Ref<SceneObject> doomedRef = doomed->sceneObject();

    EXPECT_NO_THROW(rt.Step(0.016));

    auto ex = Exceptions();
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].text, "Tests.Boom: from Update");
    EXPECT_EQ(ex[0].stack, "Thrower.Update on scene object \"Bad\"");
    EXPECT_EQ(after->updates, 1) << "the components after the faulty one still update";
    EXPECT_EQ(doomedRef, nullptr) << "the destruction of that frame was carried out";
    EXPECT_EQ(loaded, (std::vector<std::string>{"Next"})) << "the scene load of that frame was carried out";
    EXPECT_EQ(rt.activeSceneName(), "Next");
}

TEST_F(FrameFaults, OtherComponentsUpdateAndTheThrowerCanBeDestroyed) {
    auto* go = SceneObject::Create("Bad");
    auto* bad = go->AddComponent<Thrower>();
    bad->armed = "Update";
    auto* other = SceneObject::Create("Other")->AddComponent<Counter>();
    rt.Step(0.016);
    // The first throw disarmed the component, so it is armed again for the second frame.
    bad->armed = "Update";
    rt.Step(0.016);
    EXPECT_EQ(other->updates, 2);
    EXPECT_EQ(bad->updates, 2) << "a fault does not switch the component off";
    EXPECT_EQ(Exceptions().size(), 2u);

    // Taken before the destruction, because `go` itself may not be used after the step.
    Ref<SceneObject> ref = go;
    Object::Destroy(go);
    rt.Step(0.016);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(rt.FindObject("Bad"), nullptr);
}

// Every callback the loop runs, made to throw: the frame ends, the destruction requested before it
// is done, a preference change is written, and exactly one exception entry names the fault.
TEST_F(FrameFaults, EveryCallbackIsGuarded) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    auto dir = fs::temp_directory_path() / ("frame-faults-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    struct Case {
        const char* name;
        std::function<void(Runtime&)> arm;  // sets the fault up before the frame
    };
    // Builds the arming function for a component callback. The inner lambda keeps only the
    // pointer, which is enough because the names passed in are string literals.
    auto component = [](const char* where) {
        return [where](Runtime&) {
            auto* t = SceneObject::Create("T")->AddComponent<Thrower>();
            t->armed = where;
            // OnDestroy runs only if something is destroyed, so this case asks for that too. The
            // conversion to std::string makes this compare text and not addresses.
            if (std::string(where) == "OnDestroy") Object::Destroy(t);
        };
    };
    std::vector<Case> cases = {
        {"Start", component("Start")},
        {"Update", component("Update")},
        {"OnFixedStep",
         [](Runtime& rt) {
             auto* t = SceneObject::Create("T")->AddComponent<Thrower>();
             rt.Step(0.001);  // started, no fixed step yet
             // Armed after the short step, so the fault falls in the 0.05 frame, which is long
             // enough to contain a fixed step.
             t->armed = "OnFixedStep";
         }},
        {"OnDestroy", component("OnDestroy")},
        {"OnQuit",
         [](Runtime& rt) {
             SceneObject::Create("T")->AddComponent<Thrower>()->armed = "OnQuit";
             rt.RequestQuit();
         }},
        {"frame hook",
         [](Runtime& rt) {
             // The hook runs in both frames of the case but may throw only in the first, or there
             // would be two entries. The count sits behind a shared_ptr so that copies of the hook
             // share it.
             rt.AddFrameHook([n = std::make_shared<int>(0)] {
                 if ((*n)++ == 0) throw Boom("from a hook");
             });
         }},
        {"receiver",
         [](Runtime& rt) {
             SceneObject::Create("R")->AddComponent<Counter>()->RegisterMessageReceiver(
                 "Hit", [](const std::string&) { throw Boom("from a receiver"); });
             rt.PostMessage("R", "Hit", "x");
         }},
        {"posted work", [](Runtime&) { MainThread::Post([] { throw Boom("posted"); }); }},
        {"routine step",
         [](Runtime&) {
             auto* h = SceneObject::Create("H")->AddComponent<Counter>();
             // The lambda is called at once and its closure is gone after this statement. That
             // does no harm here because it captures nothing the routine would read later.
             h->StartRoutine([]() -> Routine {
                 co_await NextFrame{};
                 throw Boom("from a routine");
             }());
         }},
        {"WaitUntil predicate",
         [](Runtime&) {
             auto* h = SceneObject::Create("H")->AddComponent<Counter>();
             h->StartRoutine(
                 []() -> Routine { co_await WaitUntil([]() -> bool { throw Boom("from a predicate"); }); }());
         }},
        {"scene-loaded event",
         [](Runtime& rt) {
             rt.sceneLoaded.Add([](const std::string&) { throw Boom("from a scene listener"); });
             rt.LoadScene("S");
         }},
    };
    for (auto& c : cases) {
        // The reset removes what the previous case left in the runtime, such as its hook. The log
        // listener stays attached.
        rt.Reset();
        entries.clear();
        Application::setPersistentDataFolder(dir.string());
        Preferences::Reload();
        // Deletes the key of the previous case and saves the empty set, so a value found later can
        // only come from this case.
        Preferences::DeleteAll();
        Preferences::Save();
        c.arm(rt);
        Ref<SceneObject> doomed = SceneObject::Create("Doomed");
        Object::Destroy(doomed.get());
        // Nothing calls Save after this change, so only the work at the end of a frame can write
        // it.
        Preferences::SetString("written", c.name);

        EXPECT_NO_THROW(rt.Step(0.05)) << c.name;
        EXPECT_NO_THROW(rt.Step(0.05)) << c.name;  // routines resume in the frame after they wait

        auto ex = Exceptions();
        // Exactly one entry over both frames: the fault is neither lost nor reported again.
        ASSERT_EQ(ex.size(), 1u) << c.name;
        EXPECT_EQ(ex[0].text.rfind("Tests.Boom: ", 0), 0u) << c.name << ": " << ex[0].text;
        EXPECT_EQ(doomed, nullptr) << c.name;
        // Reloading discards the values in memory, so the comparison below reads what reached the
        // file.
        Preferences::Reload();
        EXPECT_EQ(Preferences::GetString("written"), c.name) << c.name << ": the preferences were saved";
    }
    rt.Reset();
    fs::remove_all(dir);
}

TEST_F(FrameFaults, AThrowingOnCreateOrPauseDoesNotEscapeTheCaller) {
    Thrower* t = nullptr;
    auto* go = SceneObject::Create("T");
    struct ThrowsOnCreate : Thrower {
        // AddComponent runs OnCreate before it returns, so the fault has to be armed in the
        // constructor.
        ThrowsOnCreate() { armed = "OnCreate"; }
    };
    EXPECT_NO_THROW(t = go->AddComponent<ThrowsOnCreate>());
    // The component is returned although its OnCreate threw, and it goes on receiving callbacks
    // such as OnPause.
    ASSERT_NE(t, nullptr);
    t->armed = "OnPause";
    EXPECT_NO_THROW(rt.SetPaused(true));
    EXPECT_EQ(Exceptions().size(), 2u);
}

TEST_F(FrameFaults, OneReceiverThrowingDoesNotKeepTheMessageFromTheOthers) {
    auto* go = SceneObject::Create("R");
    std::vector<std::string> got;
    // The throwing receiver is registered first, so the second gets the payload only if delivery
    // continues past the fault.
    go->AddComponent<Counter>()->RegisterMessageReceiver("Hit",
                                                         [](const std::string&) { throw Boom("first"); });
    go->AddComponent<Counter>()->RegisterMessageReceiver("Hit",
                                                         [&](const std::string& t) { got.push_back(t); });
    rt.PostMessage("R", "Hit", "payload");
    rt.Step(0.016);
    EXPECT_EQ(got, (std::vector<std::string>{"payload"}));
    EXPECT_EQ(Exceptions().size(), 1u);
}

TEST_F(FrameFaults, APredicateFaultReachesTheRoutineAtItsWait) {
    auto* h = SceneObject::Create("H")->AddComponent<Counter>();
    std::string caught;
    auto routine = [&]() -> Routine {  // named: the routine reads its captures after the first wait
        try {
            // The predicate is called by the loop, but its exception is raised again at this
            // co_await, so the surrounding try can catch it.
            co_await WaitUntil([]() -> bool { throw Boom("bad predicate"); });
        } catch (const Boom& e) {
            caught = e.what();
        }
        // Waiting once more shows that the routine stays scheduled after a handled fault. The text
        // appended below appears only in the second step.
        co_await NextFrame{};
        caught += " and on";
    };
    h->StartRoutine(routine());
    rt.Step(0.016);
    EXPECT_EQ(caught, "bad predicate");
    rt.Step(0.016);
    EXPECT_EQ(caught, "bad predicate and on");
    // The streamed message is evaluated only on failure, so the index is not applied to an empty
    // list.
    EXPECT_TRUE(Exceptions().empty()) << "the routine handled it: " << Exceptions()[0].text;
}

TEST_F(FrameFaults, ANonStandardExceptionIsLoggedToo) {
    // An int has no what() and no declared name, so the entry falls back to a fixed text.
    rt.AddFrameHook([] { throw 42; });
    EXPECT_NO_THROW(rt.Step(0.016));
    auto ex = Exceptions();
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].text, "unknown exception");
}

}  // namespace
