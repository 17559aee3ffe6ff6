// A helper thread's outcome reaches its receiver once: taken within the frame by a caller that waits
// for it, else through the frame's queue; never after its owner died.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/assets/BackgroundJob.h"
#include "platform/assets/HelperThreads.h"
#include "platform/engine/Lifetime.h"
#include "platform/engine/Runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

class JobHandOverTest : public ::testing::Test {
  protected:
    void SetUp() override { Engine::Runtime::Get().Reset(); }
    void TearDown() override {
        Assets::HelperThreads::WaitAll();
        Engine::Runtime::Get().Reset();
    }
};

TEST_F(JobHandOverTest, AnOutcomeIsDeliveredOnceWhetherTakenInTheFrameOrThroughTheQueue) {
    struct Case {
        const char* name;
        bool takeEarly;
        bool ownerDies;
        int deliveries;
    };
    for (const auto& c :
         {Case{"taken within the frame", true, false, 1}, Case{"left to the queue", false, false, 1},
          Case{"its owner died first", false, true, 0}}) {
        SCOPED_TRACE(c.name);
        std::optional<Engine::Lifetime> owner(std::in_place);
        std::promise<void> go;
        auto started = go.get_future().share();
        int deliveries = 0;
        auto handOver = Assets::BackgroundJob::Run<int>(
            owner->guard(),
            [started] {
                started.wait();
                return 7;
            },
            [&](Assets::JobOutcome<int> r) {
                EXPECT_EQ(r.value.value_or(0), 7);
                deliveries++;
            });
        EXPECT_FALSE(handOver->WaitUntil(Clock::now() + std::chrono::milliseconds(1))) << "not made yet";
        EXPECT_FALSE(handOver->Deliver());
        go.set_value();
        ASSERT_TRUE(handOver->WaitUntil(Clock::now() + std::chrono::seconds(30)));
        Assets::HelperThreads::WaitAll();  // the queue's copy is posted too
        if (c.ownerDies) owner.reset();
        if (c.takeEarly) {
            EXPECT_TRUE(handOver->Deliver());
            EXPECT_EQ(deliveries, 1) << "delivered in the call";
        }
        Engine::Runtime::Get().Step(1.0 / 60);
        Engine::Runtime::Get().Step(1.0 / 60);
        EXPECT_EQ(deliveries, c.deliveries);
    }
}

}  // namespace
