#pragma once
// One worker thread for a desktop backend's slow work (HTTP, folder scans). Jobs run one at a time
// in the order posted; when no job came for `idleInterval`, the idle function runs. Jobs hand their
// results to the main thread through Engine::MainThread and must never take ownership of their
// backend. The destructor stops the thread: a running job is asked to end (Stopping()) and waited
// for, queued jobs are dropped. Post and Stopping may be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Firebase {

class BackgroundWorker {
  public:
    BackgroundWorker(std::function<void()> idle, std::chrono::milliseconds idleInterval);
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void Post(std::function<void()> job);
    bool Stopping() const { return stop_.load(std::memory_order_relaxed); }
    // The flag behind Stopping, for transfers that poll it.
    const std::atomic<bool>* StopFlag() const { return &stop_; }

  private:
    void Loop();

    std::function<void()> idle_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: starts after everything above exists
};

}  // namespace Firebase
