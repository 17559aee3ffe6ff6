/*
 * Checks how tasks end and how their continuations reach the main thread. A completion source ends
 * its task once, from any thread; continuations are then queued and run when the runtime steps a
 * frame. The tests therefore look at the state before and after Frame(), which stands for one turn
 * of the main loop.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Runtime.h"
#include "platform/firebase/FirebaseException.h"
#include "platform/firebase/TaskCompletionSource.h"

using namespace Firebase;

namespace {

// Resets the runtime on both sides of a test, so that work left in the queue cannot run in the
// next one, where the variables it captured no longer exist.
class TaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
    }
    void TearDown() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(true);
    }
    static void Frame() { Engine::Runtime::Get().Step(1.0 / 60); }
};

TEST_F(TaskTest, ContinuationRunsOnTheMainThreadAfterTheCallNeverInsideIt) {
    // Ended before and after the continuation is registered; ended on a worker thread.
    for (int mode = 0; mode < 3; ++mode) {
        TaskCompletionSource<int> src;
        if (mode == 0) src.TrySetResult(7);
        int seen = 0;
        std::thread::id ranOn;
        src.GetTask().ContinueWithOnMainThread([&](const Task<int>& t) {
            seen = t.Result();
            ranOn = std::this_thread::get_id();
        });
        EXPECT_EQ(seen, 0) << "mode " << mode << ": ran inside ContinueWithOnMainThread";
        if (mode == 1) src.TrySetResult(7);
        // The join ensures that TrySetResult has returned before seen is read, so the zero below
        // shows that the continuation did not run on the worker.
        if (mode == 2) std::thread([&] { src.TrySetResult(7); }).join();
        EXPECT_EQ(seen, 0) << "mode " << mode << ": ran inside TrySetResult";
        Frame();
        EXPECT_EQ(seen, 7) << "mode " << mode;
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << "mode " << mode;
    }
}

TEST_F(TaskTest, EndsOnceAndReportsHowItEnded) {
    TaskCompletionSource<int> ok;
    EXPECT_EQ(ok.GetTask().Status(), TaskStatus::Running);
    // Asking a running task for its result throws instead of blocking.
    EXPECT_THROW(ok.GetTask().Result(), std::logic_error);
    EXPECT_TRUE(ok.TrySetResult(1));
    // The first end wins: later attempts return false and leave the result at 1.
    EXPECT_FALSE(ok.TrySetCanceled());
    EXPECT_FALSE(ok.TrySetResult(2));
    EXPECT_TRUE(ok.GetTask().IsCompletedSuccessfully());
    EXPECT_EQ(ok.GetTask().Result(), 1);
    EXPECT_TRUE(ok.GetTask().Exception().InnerExceptions().empty());

    TaskCompletionSource<int> cancelled;
    cancelled.TrySetCanceled();
    EXPECT_TRUE(cancelled.GetTask().IsCanceled());
    EXPECT_TRUE(cancelled.GetTask().IsCompleted());
    EXPECT_FALSE(cancelled.GetTask().IsFaulted());
    EXPECT_THROW(cancelled.GetTask().Result(), TaskCanceledError);

    TaskCompletionSource<void> faulted;
    faulted.TrySetException(std::make_exception_ptr(FirebaseException(3, "bad topic")));
    EXPECT_TRUE(faulted.GetTask().IsFaulted());
    auto inner = faulted.GetTask().Exception().InnerExceptions();
    ASSERT_EQ(inner.size(), 1u);
    try {
        std::rethrow_exception(inner[0]);
    } catch (const FirebaseException& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_STREQ(e.what(), "bad topic");
    }
}

TEST_F(TaskTest, FlattenLiftsNestedFailuresInOrder) {
    auto a = std::make_exception_ptr(std::runtime_error("a"));
    auto b = std::make_exception_ptr(std::runtime_error("b"));
    auto c = std::make_exception_ptr(std::runtime_error("c"));
    // Together with a this forms the tree {a, {b, {c}}}, two levels of nesting that Flatten has to
    // walk depth first to give a, b, c.
    auto nested = std::make_exception_ptr(AggregateError({b, std::make_exception_ptr(AggregateError({c}))}));
    TaskCompletionSource<int> src;
    src.TrySetExceptions({a, nested});
    auto flat = src.GetTask().Exception().Flatten();
    std::vector<std::string> texts;
    for (auto& e : flat.InnerExceptions()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            texts.push_back(x.what());
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_THROW(src.GetTask().Result(), AggregateError);
}

TEST_F(TaskTest, DelayedWorkWaitsItsFramesAndAResetDropsIt) {
    int ran = 0;
    // A delay of 2 lets two whole frames pass, so the work runs in the third.
    Engine::MainThread::PostAfterFrames(2, [&] { ++ran; });
    Frame();
    Frame();
    EXPECT_EQ(ran, 0);
    Frame();
    EXPECT_EQ(ran, 1);

    TaskCompletionSource<int> src;
    src.GetTask().ContinueWithOnMainThread([&](const Task<int>&) { ++ran; });
    // The task has ended, so its continuation is already queued when the reset comes. ran stays at
    // 1 only if the reset empties that queue.
    src.TrySetResult(1);
    Engine::Runtime::Get().Reset();
    Frame();
    EXPECT_EQ(ran, 1) << "a continuation queued before the reset ran after it";
}

TEST_F(TaskTest, AThrowingContinuationIsLoggedAndTheOthersStillRun) {
    std::vector<std::string> errors;
    Engine::Log::messageReceived().Add([&](const std::string& m, const std::string&, Engine::LogType t) {
        if (t == Engine::LogType::Exception) errors.push_back(m);
    });
    // The task has ended from the start, so both continuations are queued as they are registered
    // and run in the same frame, the throwing one first.
    auto done = TaskCompletionSource<int>::FromResult(1);
    int ran = 0;
    done.ContinueWithOnMainThread([](const Task<int>&) { throw std::runtime_error("game code failed"); });
    done.ContinueWithOnMainThread([&](const Task<int>&) { ++ran; });
    Frame();
    EXPECT_EQ(ran, 1);
    // The exception goes to the log as an entry of type Exception and does not leave Step, or
    // Frame() would have thrown here.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("game code failed"), std::string::npos);
    Engine::Log::messageReceived().Clear();
}

}  // namespace
