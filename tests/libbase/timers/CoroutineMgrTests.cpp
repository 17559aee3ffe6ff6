/*
 * These tests drive CoroutineMgr by stepping the engine runtime by hand. Delay and BeginCoroutine
 * start routines on the manager, and each Step advances game time and resumes those whose wait is
 * over. The fixture resets the runtime before and after every test and collects log lines, where
 * exceptions from callbacks end up.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "libbase/CoroutineMgr.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"

using Qor::Utils::CoroutineMgr;

namespace {

class CoroutineMgrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        mgr = CoroutineMgr::Instance();
        ASSERT_TRUE(mgr);
    }
    void TearDown() override {
        Engine::Log::messageReceived().Clear();
        Engine::Runtime::Get().Reset();
    }
    void Step(double dt) { Engine::Runtime::Get().Step(dt); }
    CoroutineMgr* mgr = nullptr;
    std::vector<std::string> logs;
};

TEST_F(CoroutineMgrTest, DelayWaitsScaledGameTime) {
    int n = 0;
    mgr->Delay(1.5f, [&] { ++n; });
    // Five steps give 1.25 s. The two steps at scale 0 add nothing, and the next 0.25 reaches
    // exactly 1.5.
    for (int i = 0; i < 5; ++i) Step(0.25);
    EXPECT_EQ(n, 0);
    Engine::Time::setTimeScale(0);
    Step(0.25);
    Step(0.25);
    EXPECT_EQ(n, 0) << "no game time passes at scale 0";
    Engine::Time::setTimeScale(1);
    Step(0.25);
    EXPECT_EQ(n, 1) << "on the first frame at 1.5 s";
    Step(0.25);
    EXPECT_EQ(n, 1);
}

TEST_F(CoroutineMgrTest, ZeroDelayRunsInTheNextFrameAndMissingCallbacksAreSkipped) {
    int n = 0;
    mgr->Delay(0, [&] { ++n; });
    mgr->Delay(-1, nullptr);
    EXPECT_EQ(n, 0) << "not inside the call";
    Step(0.016);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(logs.empty());
}

TEST_F(CoroutineMgrTest, ACallbackExceptionEndsOnlyItsRoutine) {
    int n = 0;
    mgr->Delay(0.1f, [] { throw std::runtime_error("boom"); });
    mgr->Delay(0.1f, [&] { ++n; });
    // Both calls are due in this frame; the first one's exception is logged and the second still
    // runs.
    Step(0.1);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("boom"), std::string::npos);
    EXPECT_EQ(logs[0].rfind("Exception: ", 0), 0u);
}

TEST_F(CoroutineMgrTest, RoutinesRunOnTheManagerAndEndWithIt) {
    std::vector<long long> frames;
    // The vector is a parameter, not a capture: the lambda is a temporary that is gone before the
    // routine resumes, while parameters live in the coroutine's own frame.
    mgr->BeginCoroutine([](std::vector<long long>& out) -> Engine::Routine {
        for (int i = 0; i < 3; ++i) {
            out.push_back(Engine::Time::frameCount());
            co_await Engine::NextFrame{};
        }
    }(frames));
    EXPECT_EQ(frames.size(), 1u) << "runs at once up to its first wait";
    int n = 0;
    mgr->Delay(1, [&] { ++n; });
    Step(0.1);
    Step(0.1);
    EXPECT_EQ(frames.size(), 3u);
    mgr->DestroySelf();
    Step(0.1);
    // Long enough for the 1 s call to fall due, had the manager survived.
    Step(2);
    EXPECT_EQ(n, 0) << "a pending call dies with the manager";
}

}  // namespace
