// A helper thread's outcome reaches its receiver once: taken within the frame by a caller that waits
// for it, else through the frame's queue; never after its owner died.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

// A system that makes no more threads: the job still ends (its `done` gets the reason in a later
// frame), and the count of helper threads is not left raised, which would hold shutdown for ever.
// Run in a child that drops to an unprivileged user whose thread limit is already reached (root's
// limit is not enforced).
TEST_F(JobHandOverTest, WithoutAThreadTheJobFailsWithTheReasonAndShutdownDoesNotWait) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user whose thread limit can be reached";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);  // a wait that never ends fails the case as a signal
        rlimit none{0, 0};
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(3);
        Engine::Lifetime owner;
        std::string error;
        bool ran = false;
        Assets::BackgroundJob::Run<int>(
            owner.guard(), [&ran] { return ran = true, 1; },
            [&](Assets::JobOutcome<int> r) { error = r.value ? "a value" : r.error; });
        Engine::Runtime::Get().Step(1.0 / 60);
        Assets::HelperThreads::WaitAll();
        ::_exit(!ran && error.find("cannot start a helper thread") == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status)
                                   << " (a wait that never ended)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not drop privileges; 4: no failure reached the job";
}

}  // namespace
