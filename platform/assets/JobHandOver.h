#pragma once
// The hand-over of one BackgroundJob's outcome to the main thread. The helper thread leaves the
// outcome here and also posts it through Engine::MainThread, where it is delivered in the next frame;
// the main thread may instead wait for it (a bounded wait on a condition, never a spin) and deliver
// it at once, so that short work costs its caller no frame. Either way the outcome is delivered
// exactly once, on the main thread. Shared by the job and whoever started it; Ready and the waits may
// be called on the main thread only, Leave on the helper thread only.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Assets {

class JobHandOver {
  public:
    using Clock = std::chrono::steady_clock;

    // Helper thread: the outcome is made; `deliver` hands it to its receiver.
    void Leave(std::function<void()> deliver);
    // Main thread: whether the outcome is made (delivered or not).
    bool Ready();
    // Main thread: waits until the outcome is made or `deadline` passed; true when it is made.
    bool WaitUntil(Clock::time_point deadline);
    // Main thread: delivers the outcome now unless it was delivered already; false when the
    // outcome is not made yet.
    bool Deliver();

  private:
    std::mutex mutex_;
    std::condition_variable made_;
    bool ready_ = false;
    bool delivered_ = false;
    std::function<void()> deliver_;
};

}  // namespace Assets
