/*
 * Runs posted jobs on one thread and falls back to the idle function when the wait times out.
 * Post, the destructor and Loop meet at the mutex, which covers the queue and the setting of the
 * stop flag.
 */
#include "platform/firebase/BackgroundWorker.h"

#include <exception>

#include "platform/engine/Log.h"

namespace Firebase {

BackgroundWorker::BackgroundWorker(std::function<void()> idle, std::chrono::milliseconds idleInterval)
    : idle_(std::move(idle)), interval_(idleInterval), thread_([this] { Loop(); }) {}

BackgroundWorker::~BackgroundWorker() {
    {
        // Setting the flag under the mutex keeps Loop from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundWorker::Post(std::function<void()> job) {
    if (!job) return;
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void BackgroundWorker::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            bool woke = cv_.wait_for(lock, interval_, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            if (woke) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            } else {
                // Copied, not moved, because the next timeout needs it again.
                job = idle_;
            }
        }
        if (!job) continue;
        try {
            // Runs unlocked, so a job may itself call Post.
            job();
        } catch (const std::exception& e) {
            Engine::Log::Warning(std::string("background job failed: ") + e.what());
        } catch (...) {
            Engine::Log::Warning("background job failed");
        }
    }
}

}  // namespace Firebase
