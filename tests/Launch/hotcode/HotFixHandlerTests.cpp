// The gate of HotFixHandler: queue while closed, run in order when opened, at once afterwards, and
// the queue kept when a callback throws.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/HotFixHandler.h"

namespace {

// HotFixHandler keeps its gate and queue in static state, so both are reset before a test, for
// what others left, and after it, for those that follow.
class HotFixHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        HotFixHandler::HotFixOver(false);
        HotFixHandler::mHotActions.clear();
    }
    // The callback owns a copy of the name but points to the fixture, so it must not outlive the
    // test; the Reset in TearDown drops any still queued.
    std::function<void()> Record(const std::string& name) {
        return [this, name] { ran.push_back(name); };
    }
    std::vector<std::string> ran;
};

}  // namespace

TEST_F(HotFixHandlerTest, QueuedCallsRunOnceInOrderWhenTheGateOpensLaterOnesAtOnce) {
    HotFixHandler::AddHotfixCall(Record("a"));
    // An empty callback takes a place in the queue and is passed over when the queue runs: three
    // entries, but only "a" and "b" are recorded.
    HotFixHandler::AddHotfixCall(nullptr);
    HotFixHandler::AddHotfixCall(Record("b"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 3u) << "an empty callback is queued too";

    HotFixHandler::ExecuteAll();
    EXPECT_TRUE(ran.empty()) << "the gate is closed";
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 3u);

    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(HotFixHandler::mHotActions.empty());
    HotFixHandler::ExecuteAll();
    EXPECT_EQ(ran.size(), 2u) << "each runs once";

    HotFixHandler::AddHotfixCall(Record("c"));
    // With the gate open an empty callback is neither called nor queued.
    HotFixHandler::AddHotfixCall(nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(HotFixHandler::mHotActions.empty());

    HotFixHandler::HotFixOver(false);
    HotFixHandler::AddHotfixCall(Record("d"));
    EXPECT_EQ(ran.size(), 3u) << "closed again, so queued";
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 1u);
}

TEST_F(HotFixHandlerTest, AThrowingCallbackLeavesExecuteAllAndTheQueueKeepsItsCallbacks) {
    HotFixHandler::AddHotfixCall(Record("a"));
    HotFixHandler::AddHotfixCall([] { throw std::runtime_error("queued call failed"); });
    HotFixHandler::AddHotfixCall(Record("b"));
    HotFixHandler::HotFixOver(true);
    EXPECT_THROW(HotFixHandler::ExecuteAll(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"})) << "later callbacks are not called";
    // The queue is not shortened while it runs: "a" has already run, yet it is still counted along
    // with the throwing callback and "b".
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 3u);
}

TEST_F(HotFixHandlerTest, CallbacksQueuedWhileTheQueueRunsAreKeptForTheNextRun) {
    HotFixHandler::AddHotfixCall([this] {
        ran.push_back("a");
        // With the gate open AddHotfixCall would run "late" on the spot, so the callback closes it
        // for a moment to get an entry queued in the middle of a run.
        HotFixHandler::HotFixOver(false);  // closes the gate again and queues more
        HotFixHandler::AddHotfixCall(Record("late"));
        HotFixHandler::HotFixOver(true);
    });
    HotFixHandler::AddHotfixCall(Record("b"));
    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    // The run covers the two callbacks present when it began; "late" is neither run with them nor
    // lost when they are removed.
    ASSERT_EQ(HotFixHandler::mHotActions.size(), 1u);
    HotFixHandler::ExecuteAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "late"}));
}
