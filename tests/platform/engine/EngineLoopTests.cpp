// The frame loop on the manual clock: component life cycle, routines, destruction, scene loads,
// send-message delivery.
#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

using namespace Engine;

namespace {

// Writes each life-cycle call to a shared log, so a test can compare the exact order of calls.
struct Recorder : Component {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void OnCreate() override { log->push_back("awake"); }
    void Start() override { log->push_back("start"); }
    void Update() override { log->push_back("update"); }
    void OnFixedStep() override { log->push_back("fixed"); }
    void OnDestroy() override { log->push_back("destroy"); }
};

// Has no behaviour of its own; routines and message receivers need a component to belong to.
struct Host : Component {};

class EngineLoop : public ::testing::Test {
  protected:
    // The runtime is one instance for the whole process, so every test starts and ends with a
    // reset to keep its objects from reaching the next.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    Runtime& rt = Runtime::Get();
    std::vector<std::string> log;  // outlives the objects, which the tear-down destroys
};

TEST_F(EngineLoop, LifeCycleOrderAndFixedSteps) {
    auto* go = SceneObject::Create("A");
    go->AddComponent<Recorder>(&log);
    // The creation hook runs inside AddComponent, before any frame.
    EXPECT_EQ(log, (std::vector<std::string>{"awake"}));
    // 0.05 s at a 0.02 s fixed step: two fixed steps in the first frame, then start and update.
    rt.Step(0.05);
    // The fixed steps come before Start within a frame, so the two that fit into 0.05 s pass this
    // component by. The 0.01 s left over is carried to the next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"awake", "start", "update"}))
        << "fixed steps run only for started components";
    log.clear();
    rt.Step(0.03);  // carries 0.01 + 0.03 = 0.04 -> two steps
    EXPECT_EQ(log, (std::vector<std::string>{"fixed", "fixed", "update"}));
    log.clear();
    go->SetActive(false);
    rt.Step(0.1);
    EXPECT_TRUE(log.empty()) << "inactive objects get no calls";
}

TEST_F(EngineLoop, WaitForSecondsEndsOnFirstFrameAtOrAfterAndHoldsAtTimeScaleZero) {
    auto* host = SceneObject::Create("H")->AddComponent<Host>();
    std::vector<double> resumedAt;
    // A coroutine lambda reaches its captures through the lambda object, not through its own
    // frame. The lambda is therefore a named local that outlives the routine; a temporary would
    // leave the captures dangling after the first wait.
    auto routine = [&]() -> Routine {
        co_await WaitSeconds(0.3);
        resumedAt.push_back(Time::time());
    };
    host->StartRoutine(routine());
    rt.Step(0.1);
    rt.Step(0.1);
    EXPECT_TRUE(resumedAt.empty());
    rt.Step(0.1);  // 0.30000000000000004
    ASSERT_EQ(resumedAt.size(), 1u);
    EXPECT_NEAR(resumedAt[0], 0.3, 1e-9);

    resumedAt.clear();
    host->StartRoutine(routine());
    Time::setTimeScale(0);
    // Two seconds of frames pass here without using up any of the wait. Once the scale is 1 again
    // the full 0.3 s is still due: 0.2 s is too little, and 0.1 s more completes it.
    for (int i = 0; i < 20; i++) rt.Step(0.1);
    EXPECT_TRUE(resumedAt.empty()) << "scaled time does not move at time scale 0";
    Time::setTimeScale(1);
    rt.Step(0.2);
    EXPECT_TRUE(resumedAt.empty());
    rt.Step(0.1);
    EXPECT_EQ(resumedAt.size(), 1u);
}

TEST_F(EngineLoop, OnTheClockATimedWaitEndingBetweenTwoTicksHoldsTheNextFrameUntilItsTime) {
    struct Case {
        const char* name;
        double timeScale;
        bool real;
        bool hold;
        double wall;  // when the routine resumes, in seconds of the clock
    };
    // At 60 frames a second 0.305 s falls between tick 18 (0.3) and tick 19 (about 0.3167). Half
    // speed doubles the wait to 0.61 s of clock time, a real wait ignores the scale, and without
    // holding the routine resumes at tick 19.
    for (const auto& c : {Case{"scaled", 1, false, true, 0.305}, Case{"half speed", 0.5, false, true, 0.61},
                          Case{"real", 0.5, true, true, 0.305},
                          Case{"turned off: the next tick", 1, false, false, 19.0 / 60}}) {
        SCOPED_TRACE(c.name);
        rt.Reset();
        rt.time().timeScale = c.timeScale;
        rt.setHoldForTimedWaits(c.hold);
        auto* host = SceneObject::Create("H")->AddComponent<Host>();
        std::vector<double> frames;  // the clock time of each frame
        // A negative value means not resumed yet; if the routine never resumes, the run stops at
        // its 1 s limit and the comparison below fails.
        double resumedAt = -1;
        ManualClock clock;
        rt.AddFrameHook([&] { frames.push_back(clock.Now()); });
        auto routine = [&]() -> Routine {
            if (c.real)
                co_await WaitRealSeconds{0.305};
            else
                co_await WaitSeconds{0.305};
            resumedAt = clock.Now();
        };
        host->StartRoutine(routine());
        rt.Run(clock, 1.0, [&] { return resumedAt >= 0; });
        EXPECT_NEAR(resumedAt, c.wall, 1e-6) << "not a tick later";
        // A frame at 0.3 followed by one at 0.305 would break this, so the frame due at 0.3 has to
        // be moved to 0.305, not joined by an extra one.
        for (size_t i = 1; i < frames.size(); ++i)
            ASSERT_GE(frames[i] - frames[i - 1], 1.0 / 60 - 1e-9) << "frames closer than the rate allows";
    }
}

TEST_F(EngineLoop, RoutineRunsAtOnceToFirstWaitAndNestedRoutinesAndOperations) {
    auto* host = SceneObject::Create("H")->AddComponent<Host>();
    // Lets the test decide when the operation completes.
    struct Op : AsyncOperation {
        void Finish() { Complete(); }
    };
    auto op = std::make_shared<Op>();
    auto child = [&]() -> Routine {
        log.push_back("child");
        co_await NextFrame{};
        log.push_back("child done");
    };
    auto parent = [&]() -> Routine {
        log.push_back("begin");
        co_await child();
        log.push_back("after child");
        co_await op;
        log.push_back("after op");
    };
    auto h = host->StartRoutine(parent());
    // StartRoutine has already run the parent into the nested child, up to the child's first wait,
    // with no frame stepped.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "child"}));
    rt.Step(0.016);
    rt.Step(0.016);
    EXPECT_EQ(log.back(), "after child");
    // A frame with the operation still open must leave the routine waiting; only the frame after
    // Finish is expected to resume it.
    rt.Step(0.016);
    EXPECT_TRUE(h.IsRunning());
    op->Finish();
    rt.Step(0.016);
    EXPECT_EQ(log.back(), "after op");
    EXPECT_TRUE(h.IsFinished());
}

TEST_F(EngineLoop, RoutineEndsWithItsHostAndExceptionsAreLogged) {
    auto* go = SceneObject::Create("H");
    auto* host = go->AddComponent<Host>();
    int ticks = 0;
    // Lives inside the routine's frame. The loop there never ends, so this destructor can run only
    // when the engine destroys the suspended frame.
    struct Probe {
        bool* destroyed;
        ~Probe() { *destroyed = true; }
    };
    bool frameFreed = false;
    auto forever = [&]() -> Routine {
        Probe p{&frameFreed};
        for (;;) {
            ticks++;
            co_await NextFrame{};
        }
    };
    auto h = host->StartRoutine(forever());
    rt.Step(0.016);
    Object::Destroy(go);
    EXPECT_TRUE(SceneObject::Find("H")) << "destruction waits for the end of the frame";
    rt.Step(0.016);
    EXPECT_FALSE(SceneObject::Find("H"));
    EXPECT_TRUE(frameFreed);
    EXPECT_TRUE(h.IsFinished());
    // The count is taken after the host is gone, so one more frame would show a routine that is
    // still being resumed.
    int after = ticks;
    rt.Step(0.016);
    EXPECT_EQ(ticks, after);

    std::vector<std::string> errors;
    Log::messageReceived().Add([&](const std::string& m, const std::string&, LogType t) {
        if (t == LogType::Exception) errors.push_back(m);
    });
    auto* h2 = SceneObject::Create("H2")->AddComponent<Host>();
    auto thrower = []() -> Routine {
        // Waiting first makes the throw happen inside Step, not inside StartRoutine. Step must not
        // let it out: it arrives as one log message of type Exception.
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    h2->StartRoutine(thrower());
    rt.Step(0.016);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    Log::messageReceived().Clear();
}

TEST_F(EngineLoop, DestroyIsDeferredAndRefReadsNullAfterwards) {
    auto* parent = SceneObject::Create("P");
    auto* child = SceneObject::Create("C");
    child->SetParent(parent);
    auto* rec = child->AddComponent<Recorder>(&log);
    Ref<Recorder> ref(rec);
    // Only the parent is named, yet the child and its component have to go with it. The reference
    // stays valid until the frame ends, then reads null, where the raw pointer would dangle.
    Object::Destroy(parent);
    EXPECT_TRUE(ref);
    rt.Step(0.016);
    EXPECT_FALSE(ref) << "a destroyed component reads as null";
    EXPECT_EQ(log.back(), "destroy");
    EXPECT_FALSE(SceneObject::Find("C"));
}

TEST_F(EngineLoop, SceneLoadKeepsPersistentObjectsOnly) {
    auto* boot = SceneObject::Create("Boot");
    auto* kid = SceneObject::Create("Kid");
    kid->SetParent(boot);
    // Called on the child, but it has to save both: a mark on the child alone would let the load
    // take its parent.
    kid->MarkPersistent();  // marks the root
    SceneObject::Create("Temp");
    rt.LoadScene("Next");
    // LoadScene only requests the load; the old objects stay until the next frame carries it out.
    EXPECT_TRUE(SceneObject::Find("Temp"));
    rt.Step(0.016);
    EXPECT_FALSE(SceneObject::Find("Temp"));
    EXPECT_TRUE(SceneObject::Find("Boot"));
    EXPECT_TRUE(SceneObject::Find("Kid"));
    EXPECT_EQ(rt.activeSceneName(), "Next");
}

TEST_F(EngineLoop, SendMessageFromAnotherThreadIsDeliveredOnceInOrderOnTheMainThread) {
    auto* host = SceneObject::Create("Receiver")->AddComponent<Host>();
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    host->RegisterMessageReceiver("OnMsg", [&](const std::string& t) {
        got.push_back(t);
        threads.push_back(std::this_thread::get_id());
    });
    std::thread worker([&] {
        for (int i = 0; i < 100; i++) rt.PostMessage("Receiver", "OnMsg", std::to_string(i));
    });
    // After the join all 100 posts have been made and no other thread is running, so the list can
    // be read without a lock.
    worker.join();
    EXPECT_TRUE(got.empty()) << "nothing is delivered inside the post";
    rt.Step(0.016);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; i++) EXPECT_EQ(got[i], std::to_string(i));
    // Each receiver call must have run on the thread that called Step, not on the worker that
    // posted.
    for (auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    rt.Step(0.016);
    EXPECT_EQ(got.size(), 100u) << "each message once";
}

}  // namespace
