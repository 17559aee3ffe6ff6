/*
 * These tests define the countdown rules of Timer and its use through LogicTimerMgr. Each
 * FixedStep takes the fixed delta time off every entry, from newest to oldest, and an entry
 * expires only when its remaining time drops below zero. The TimerTest cases call FixedStep
 * directly, while the last test lets the engine loop drive the manager. Callbacks may add, stop or
 * remove entries or throw during a step, and the tests settle what that step then still does.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "libbase/LogicTimerMgr.h"
#include "libbase/Timer.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"

using Qor::Utils::LogicTimerMgr;
using Qor::Utils::Timer;

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        Engine::Time::setFixedDeltaTime(0.25);  // exact in binary: expiries fall on known steps
    }
    void TearDown() override { Engine::Runtime::Get().Reset(); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) timer.FixedStep();
    }
    Timer::Callback Note(const std::string& s) {
        return [this, s] { calls.push_back(s); };
    }
    Timer timer;
    std::vector<std::string> calls;
};

TEST_F(TimerTest, DelayFiresOnTheStepThatGoesBelowZero) {
    Engine::Time::setFixedDeltaTime(0.02);
    int n = 0;
    timer.Delay(0.05f, [&] { ++n; });
    Steps(2);
    EXPECT_EQ(n, 0) << "0.05 -> 0.03 -> 0.01";
    Steps(1);
    EXPECT_EQ(n, 1) << "-> -0.01 at the third step";
    // The entry stays listed after firing and counts the same 0.05 s down again, which takes three
    // more steps.
    EXPECT_EQ(timer.Count(), 1u) << "silent for one more period";
    Steps(3);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(timer.Count(), 0u) << "finished and removed at its second expiry";
}

TEST_F(TimerTest, RepeatCountsAndAnExactZeroThatDoesNotExpire) {
    std::vector<int> endless, three, none;
    int step = 0;
    timer.DelayLoop(
        1, [&] { endless.push_back(step); }, -1);
    timer.DelayLoop(
        1, [&] { three.push_back(step); }, 3);
    timer.DelayLoop(
        1, [&] { none.push_back(step); }, 0);
    // The callbacks capture step by reference and so record the step in which they fired. Each
    // period starts again from the full 1.0; if the -0.25 were carried over, the second call would
    // come at step 9, not 10.
    for (step = 1; step <= 25; ++step) timer.FixedStep();
    // 1.0 -> 0.75 -> 0.5 -> 0.25 -> 0 (not below zero) -> -0.25: every fifth step.
    EXPECT_EQ(endless, (std::vector<int>{5, 10, 15, 20, 25}));
    EXPECT_EQ(three, (std::vector<int>{5, 10, 15}));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(timer.Count(), 1u)
        << "the count-0 entry went after one second, the count-3 one after its fourth expiry";
}

TEST_F(TimerTest, ImmediateDelaysStillConsumeIds) {
    int n = 0;
    // A delay of zero or less calls back inside Delay itself and leaves no entry, so stopping its
    // id later does nothing.
    std::int32_t a = timer.Delay(0, [&] { ++n; });
    std::int32_t b = timer.Delay(-1, [&] { ++n; });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(timer.Count(), 0u);
    timer.Stop(a, true);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(timer.Delay(0, nullptr), 3) << "no callback, still an id";
    timer.RemoveAll();
    EXPECT_EQ(timer.DelayLoop(1, nullptr, 1), 1) << "ids start again at 1";
}

TEST_F(TimerTest, StopAndRemove) {
    int stoppedWith = 0, stoppedWithout = 0, removed = 0, fired = 0;
    std::int32_t a = timer.DelayLoop(
        1, [&] { ++stoppedWith; }, -1);
    std::int32_t b = timer.DelayLoop(
        1, [&] { ++stoppedWithout; }, -1);
    std::int32_t c = timer.DelayLoop(
        1, [&] { ++removed; }, -1);
    std::int32_t d = timer.Delay(1, [&] { ++fired; });
    timer.Stop(a, true);
    EXPECT_EQ(stoppedWith, 1) << "called once, now";
    timer.Stop(b, false);
    timer.Remove(c);
    // Ids that match no entry are ignored, even with completion requested.
    timer.Stop(-1, true);
    timer.Stop(999, true);
    Steps(5);
    EXPECT_EQ(fired, 1);
    // The entry left is d, which has fired and is in its silent period.
    EXPECT_EQ(timer.Count(), 1u) << "stopped and removed entries leave at the end of the next step";
    timer.Stop(d, true);
    EXPECT_EQ(fired, 2) << "a fired Delay in its silent period calls again when stopped with completion";
    Steps(20);
    EXPECT_EQ(stoppedWith, 1);
    EXPECT_EQ(stoppedWithout, 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(timer.Count(), 0u);

    timer.Delay(1, Note("x"));
    timer.Delay(1, Note("y"));
    timer.StopAll(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"x", "y"})) << "list order";
}

TEST_F(TimerTest, OneStepCallsNewestFirstAndSkipsEntriesMadeDuringIt) {
    timer.Delay(1, Note("old"));
    timer.Delay(1, [&] {
        calls.push_back("new");
        // Made in step 5, this entry goes from 0.25 to 0 in step 6, which is no expiry yet, and
        // fires in step 7.
        timer.Delay(0.25f, Note("made in the step"));
    });
    Steps(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "old"}));
    Steps(1);
    EXPECT_EQ(calls.size(), 2u) << "the entry made during the step started counting in the next one";
    Steps(1);
    EXPECT_EQ(calls.back(), "made in the step");
}

TEST_F(TimerTest, CallbacksMayRemoveEntriesAndEvenEmptyTheList) {
    // The id is known only after DelayLoop returns, so the callback captures the variable by
    // reference and reads it when it fires.
    std::int32_t self = 0;
    self = timer.DelayLoop(
        1,
        [&] {
            calls.push_back("self");
            timer.Remove(self);
        },
        -1);
    Steps(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));

    calls.clear();
    timer.Delay(1, Note("older"));
    timer.Delay(1, [&] {
        calls.push_back("clear");
        // The newer entry runs first, so "older" is removed before its turn and is never called.
        // The entry added next belongs to the emptied list and needs two steps of its own.
        timer.RemoveAll();
        timer.Delay(0.25f, Note("after clear"));
    });
    Steps(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear"})) << "the step ends with the list it ran on";
    Steps(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", "after clear"}));
}

TEST_F(TimerTest, ACallbackExceptionEndsTheStep) {
    timer.Delay(1, Note("older"));
    std::int32_t thrower = timer.Delay(1, [] { throw std::runtime_error("boom"); });
    // After four steps both entries stand at exactly 0, so the fifth is the one that expires them.
    Steps(4);
    EXPECT_THROW(timer.FixedStep(), std::runtime_error);
    EXPECT_TRUE(calls.empty()) << "the older entry was not advanced in that step";
    // With the throwing entry gone, the next step reaches "older", takes it from 0 to -0.25 and
    // calls it.
    timer.Remove(thrower);
    timer.FixedStep();
    EXPECT_EQ(calls, (std::vector<std::string>{"older"})) << "one step late";
}

TEST(LogicTimerMgrTest, AdvancesOncePerFixedStepOfTheLoop) {
    Engine::Runtime::Get().Reset();
    auto* mgr = LogicTimerMgr::Instance();
    ASSERT_TRUE(mgr);
    int n = 0;
    EXPECT_EQ(mgr->Delay(0.05f, [&] { ++n; }), 1);
    Engine::Runtime::Get().Step(0.02);  // starts the component; this frame's fixed step ran before that
    Engine::Runtime::Get().Step(0.04);  // two fixed steps
    EXPECT_EQ(n, 0);
    // The third counted step of 0.02 takes 0.05 below zero, as in the direct Timer test.
    Engine::Runtime::Get().Step(0.02);
    EXPECT_EQ(n, 1);
    std::int32_t loop = mgr->DelayLoop(
        0.02f, [&] { ++n; }, -1);
    Engine::Runtime::Get().Step(0.1);
    int afterLoop = n;
    // n was already 1 from the Delay, so anything above that shows that the loop has fired; the
    // exact number is left open.
    EXPECT_GT(afterLoop, 1);
    mgr->Stop(loop, false);
    Engine::Runtime::Get().Step(0.1);
    EXPECT_EQ(n, afterLoop);
    mgr->StopAll(false);
    mgr->RemoveAll();
    EXPECT_EQ(mgr->Delay(1, nullptr), 1);
    // There is no fixture here to clean up, so the test resets the shared runtime itself.
    Engine::Runtime::Get().Reset();
}

}  // namespace
