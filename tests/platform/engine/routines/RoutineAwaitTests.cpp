// Routines waiting for asynchronous operations that end, or that are freed while awaited.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

using namespace Engine;

namespace {

struct Op : AsyncOperation {
    std::string result;
    void Finish(std::string r) {
        // The result is stored before Complete(), so a routine woken by the completion can read it
        // straight away.
        result = std::move(r);
        Complete();
    }
};

struct Host : Component {};

class RoutineAwait : public ::testing::Test {
  protected:
    void SetUp() override {
        Runtime::Get().Reset();
        host = SceneObject::Create("H")->AddComponent<Host>();
    }
    void TearDown() override { Runtime::Get().Reset(); }
    void Frame() { Runtime::Get().Step(0.016); }
    Host* host = nullptr;
    std::string log;
};

TEST_F(RoutineAwait, ByReferenceResumesTheFrameAfterCompletion) {
    Op op;
    // A coroutine lambda reaches its captures through the lambda object, not through copies in the
    // coroutine frame. The lambda therefore has to stay a named local that outlives the routine;
    // calling a temporary would leave the captures dangling.
    auto routine = [&]() -> Routine {
        co_await op;
        log = "got " + op.result;
    };
    host->StartRoutine(routine());
    Frame();
    EXPECT_EQ(log, "");
    op.Finish("x");
    Frame();
    EXPECT_EQ(log, "got x");
}

long long FrameNow() {
    return Runtime::Get().time().frameCount;
}

TEST_F(RoutineAwait, AnOperationCompletedDuringTheFrameLetsItsRoutineStepOnInThatFrame) {
    Op op;
    std::vector<long long> steps;
    auto routine = [&]() -> Routine {
        co_await op;
        steps.push_back(FrameNow());
        co_await NextFrame{};  // still exactly one frame
        steps.push_back(FrameNow());
    };
    host->StartRoutine(routine());
    // The hook completes the operation during frame 2 and the routine records 2 in that same
    // frame. The NextFrame that follows still costs a whole frame, so the second entry is 3.
    Runtime::Get().AddFrameHook([&] {
        if (FrameNow() == 2) op.Finish("x");
    });
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_THAT(steps, testing::ElementsAre(2, 3));
}

TEST_F(RoutineAwait,
       OperationsStartedByARoutineThatSteppedOnAdvanceInTheSameFrameWhileTheSettleHookHasBudget) {
    struct Case {
        bool budget;
        std::vector<long long> steps;  // the frame of each step
    };
    // With budget, all three operations finish and resume their routine within frame 1. Without
    // it, only the first step falls in frame 1; the other two are recorded in frame 2, one resumed
    // from the work of the frame before and one after that frame's own hook.
    for (const auto& c : {Case{true, {1, 1, 1}}, Case{false, {1, 2, 2}}}) {
        SCOPED_TRACE(c.budget);
        Runtime::Get().Reset();
        host = SceneObject::Create("H")->AddComponent<Host>();
        std::vector<std::shared_ptr<Op>> pending;
        auto advance = [&] {
            // The list is swapped out before anything is finished, so an operation that a resumed
            // routine pushes goes into a fresh list and cannot invalidate the loop.
            for (auto& op : std::exchange(pending, {})) op->Finish("done");
        };
        Runtime::Get().AddFrameHook(advance);
        Runtime::Get().AddSettleHook([&] {
            advance();
            return c.budget;
        });
        std::vector<long long> steps;
        auto routine = [&]() -> Routine {
            for (int i = 0; i < 3; ++i) {
                auto op = std::make_shared<Op>();
                pending.push_back(op);
                co_await op;
                steps.push_back(FrameNow());
            }
        };
        host->StartRoutine(routine());
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(RoutineAwait, AnOperationFreedWhileAwaitedEndsTheWaitWithAnError) {
    auto op = std::make_unique<Op>();
    auto routine = [&]() -> Routine {
        try {
            co_await *op;
            log = "completed";
        } catch (const OperationDestroyed& e) {
            log = e.what();
        }
    };
    host->StartRoutine(routine());
    Frame();
    // Destroying the operation must wake the routine with OperationDestroyed instead of leaving it
    // suspended for good. The catch block reads only the exception, as op is gone by then.
    op.reset();  // the owner drops it before it completes
    Frame();
    EXPECT_EQ(log, "the awaited operation was destroyed before it completed");
}

TEST_F(RoutineAwait, ASharedOperationIsKeptAliveByItsWaiter) {
    auto op = std::make_shared<Op>();
    std::weak_ptr<Op> weak = op;
    // Takes parameters instead of captures because they are copied into the coroutine frame. After
    // op.reset() the waiting routine is what keeps the operation alive.
    auto routine = [](std::shared_ptr<Op> o, std::string* out) -> Routine {
        co_await o;
        *out = o->result;
    };
    host->StartRoutine(routine(op, &log));
    op.reset();
    Frame();
    // Has to be an ASSERT: with the operation expired, lock() on the next line would return null
    // and be dereferenced.
    ASSERT_FALSE(weak.expired());
    weak.lock()->Finish("kept");
    Frame();
    EXPECT_EQ(log, "kept");
}

}  // namespace
