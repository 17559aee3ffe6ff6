#pragma once
// The simulator's own thread: runs timed work in due order (ties in the order scheduled), as the
// native SDK's threads would. Time is the engine's wall clock, or its manual clock that tests
// advance (the frame loop's two clocks, Engine::IClock), so no test sleeps: Advance moves it, WaitIdle blocks
// until everything due by then has run. The owner (SimulatorCore) must outlive nothing that the work
// captures; destruction stops the thread and drops work not run yet. After/Now/Advance/WaitIdle: any thread,
// but WaitIdle never on the simulator thread itself.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/engine/Clock.h"

namespace Commerce {

class SimulatorThread {
  public:
    explicit SimulatorThread(bool manualTime);
    ~SimulatorThread();
    SimulatorThread(const SimulatorThread&) = delete;
    SimulatorThread& operator=(const SimulatorThread&) = delete;

    // Runs work on the simulator thread `seconds` from now (never inside this call).
    void After(double seconds, std::function<void()> work);
    double Now() const;
    bool manualTime() const { return manual_; }
    // Manual time only: moves the clock forward and wakes the thread.
    void Advance(double seconds);
    // Blocks until no work is running and none is due at Now().
    void WaitIdle();

  private:
    struct Item {
        double due;
        std::uint64_t seq;
        std::function<void()> work;
    };
    struct Later {
        bool operator()(const Item& a, const Item& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    double NowLocked() const;
    bool IdleLocked() const;
    void Loop();

    const bool manual_;
    mutable std::mutex mutex_;
    // Read and moved under mutex_ only.
    mutable Engine::WallClock wallClock_;
    mutable Engine::ManualClock manualClock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::priority_queue<Item, std::vector<Item>, Later> queue_;
    std::uint64_t nextSeq_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace Commerce
