// The one hand-over queue to the main thread and the one lifetime guard.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Lifetime.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

using namespace Engine;

namespace {

// Records its updates into a shared log, and posts from its Update when asked to.
struct Poster : Component {
    // Points at the fixture's vector and must be set before the first frame, because Update
    // dereferences it without a check.
    std::vector<std::string>* log = nullptr;
    bool postOnUpdate = false;
    void Update() override {
        log->push_back("update " + std::to_string(Runtime::Get().time().frameCount));
        if (postOnUpdate) {
            // Cleared before posting, so one request gives one posted item rather than a new one
            // each frame.
            postOnUpdate = false;
            // The item copies the log pointer instead of capturing the component, so running it
            // does not depend on this component still existing.
            MainThread::Post(
                [l = log] { l->push_back("posted " + std::to_string(Runtime::Get().time().frameCount)); });
        }
    }
};

class MainThreadQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        // Besides dropping queued work, this restarts the frame count: the first Frame() of a test
        // is frame 1, which the expected "update 1" strings rely on.
        Runtime::Get().Reset();
        Log::setEcho(false);
    }
    void TearDown() override {
        Runtime::Get().Reset();
        Log::setEcho(true);
    }
    void Frame() { Runtime::Get().Step(0.016); }
    std::vector<std::string> log;
};

TEST_F(MainThreadQueue, RunsInOrderOnceAtTheStartOfTheNextFrame) {
    auto* p = SceneObject::Create("P")->AddComponent<Poster>();
    p->log = &log;
    // s is captured by value because the loop variable is gone by the time the items run.
    for (const char* s : {"a", "b", "c"}) MainThread::Post([this, s] { log.push_back(s); });
    EXPECT_TRUE(log.empty()) << "never inside the call that posts";
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "update 1"}));
    log.clear();
    p->postOnUpdate = true;
    // Frame 2 logs "update 2" and posts from inside that update. Frame 3 runs the item first,
    // giving "posted 3", and then "update 3".
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update 2", "posted 3", "update 3"}))
        << "posted during a frame: runs before the next frame's updates, once";
    EXPECT_EQ(MainThread::Pending(), 0);
}

TEST_F(MainThreadQueue, WorkPostedWhileTheQueueRunsWaitsForTheNextFrame) {
    // The nested post happens while the queue is being run. It must wait, or an item that always
    // posts itself again would keep a single frame from ending.
    MainThread::Post([this] {
        log.push_back("first");
        MainThread::Post([this] { log.push_back("second"); });
    });
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MainThreadQueue, DelayedWorkWaitsItsFramesAndKeepsItsPlace) {
    // A delay of 2 skips two frames: the item is still pending after the second Frame() and runs
    // in the third. An item without delay runs in the first, so "now" overtakes "late" although it
    // was posted later.
    MainThread::PostAfterFrames(2, [this] { log.push_back("late"); });
    MainThread::PostAfterFrames(-3, [this] { log.push_back("now"); });  // a negative delay is none
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
    EXPECT_EQ(MainThread::Pending(), 1);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"now", "late"}));
}

TEST_F(MainThreadQueue, ManyThreadsPostEachInItsOwnOrderAndNothingIsLost) {
    constexpr int kThreads = 4, kEach = 2000;
    // Needs no lock: the workers only post, and the items that write here run inside Frame() on
    // the test's thread.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) MainThread::Post([&seen, t, i] { seen[t].push_back(i); });
            done++;
        });
    while (done < kThreads) Frame();  // frames run while the threads post
    for (auto& th : threads) th.join();
    // The last post of a thread can arrive after the loop's final frame has taken its queue. With
    // the threads joined nothing more can be added, so one further frame empties it.
    Frame();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach)) << "thread " << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(MainThreadQueue, AResetDropsWhatWasQueuedEvenInTheMiddleOfARun) {
    MainThread::Post([this] { log.push_back("dropped"); });
    MainThread::PostAfterFrames(1, [this] { log.push_back("dropped too"); });
    Runtime::Get().Reset();
    EXPECT_EQ(MainThread::Pending(), 0);
    Frame();
    Frame();
    EXPECT_TRUE(log.empty());

    // Both items are due in the same frame. The first resets the runtime from inside the run, so
    // the second must be dropped although that run has already begun.
    MainThread::Post([this] {
        log.push_back("resets");
        Runtime::Get().Reset();
    });
    MainThread::Post([this] { log.push_back("after the reset"); });
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"resets"}));
}

TEST_F(MainThreadQueue, AThrowingItemIsLoggedAndTheRestRuns) {
    std::vector<std::string> errors;
    // Kept in a named variable because the same handler has to be passed to Remove. It captures
    // locals by reference, so it must be removed before the test ends.
    Event<const std::string&, const std::string&, LogType>::Handler h =
        [&](const std::string& text, const std::string& where, LogType t) {
            if (t == LogType::Exception) errors.push_back(text + " | " + where);
        };
    Log::messageReceived().Add(h);
    MainThread::Post([] { throw std::runtime_error("bad"); });
    MainThread::Post([this] { log.push_back("next"); });
    Frame();
    Log::messageReceived().Remove(h);
    EXPECT_EQ(errors, (std::vector<std::string>{"std::runtime_error: bad | work posted to the main thread"}));
    EXPECT_EQ(log, (std::vector<std::string>{"next"}));
}

TEST_F(MainThreadQueue, OnlyTheFrameThreadIsTheMainThread) {
    EXPECT_TRUE(MainThread::IsMainThread());
    // Starts as true, so the check fails unless the worker really stores false.
    bool onWorker = true;
    std::thread([&] { onWorker = MainThread::IsMainThread(); }).join();
    EXPECT_FALSE(onWorker) << "a worker that asks first after a reset is not taken for the main thread";
}

TEST(Lifetime, GuardsSeeTheOwnerDieOnAnyThread) {
    // A guard made without an owner counts as dead, not as unrestricted.
    LifetimeGuard none;
    EXPECT_FALSE(none.alive());
    auto* owner = new Lifetime();
    LifetimeGuard g = owner->guard();
    EXPECT_TRUE(g.alive());
    int calls = 0;
    // The wrapped call returns whether it ran. The call with 2 raises calls to 2; the call with 5
    // comes after the owner's death, returns false and leaves calls at 2.
    auto wrapped = g.Wrap([&](int k) { calls += k; });
    EXPECT_TRUE(wrapped(2));
    delete owner;
    EXPECT_FALSE(g.alive());
    EXPECT_FALSE(wrapped(5));
    EXPECT_EQ(calls, 2);
    bool seen = true;
    std::thread([&] { seen = g.alive(); }).join();
    EXPECT_FALSE(seen);

    // End() kills the guards while the object itself still exists, so an owner can cut off its
    // callbacks before its destructor runs.
    Lifetime early;
    auto before = early.guard();
    early.End();
    EXPECT_FALSE(before.alive());
    EXPECT_FALSE(early.guard().alive()) << "a guard taken after the end is dead too";
}

TEST_F(MainThreadQueue, GuardedWorkForADestroyedComponentNeverRuns) {
    auto* c = SceneObject::Create("Owner")->AddComponent<Poster>();
    c->log = &log;
    auto guard = c->lifetime().guard();
    MainThread::PostGuarded(guard, [this] { log.push_back("ran while alive"); });
    Frame();
    EXPECT_EQ(log.front(), "ran while alive");

    MainThread::PostGuarded(guard, [this] { log.push_back("ran after death"); });
    Object::Destroy(c->sceneObject());
    EXPECT_TRUE(guard.alive()) << "destruction happens at the end of the frame";
    // Removes "ran while alive" and "update 1", leaving only what the frame of the destruction
    // adds.
    log.clear();
    Frame();  // the guarded item runs first in this frame, while the component still lives
    EXPECT_EQ(log, (std::vector<std::string>{"ran after death", "update 2"}));
    EXPECT_FALSE(guard.alive());

    // Posted from a worker after the death: dropped.
    std::thread([&] { MainThread::PostGuarded(guard, [this] { log.push_back("too late"); }); }).join();
    Frame();
    // This also shows that the destroyed component no longer updates, since frame 3 adds no
    // "update 3".
    EXPECT_EQ(log.back(), "update 2");
}

}  // namespace
