/*
 * Runs queued work on one thread, with one mutex over the queue, the clocks and the flags. After
 * and Advance change them and signal wake_; Loop then runs what is due and signals idle_ once
 * nothing is, which releases WaitIdle.
 */
#include "platform/commerce/SimulatorThread.h"

#include <chrono>

#include "platform/engine/Log.h"

namespace Commerce {

// thread_ is the last member declared, so everything Loop touches is constructed before it starts.
SimulatorThread::SimulatorThread(bool manualTime) : manual_(manualTime), thread_([this] { Loop(); }) {}

SimulatorThread::~SimulatorThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

double SimulatorThread::NowLocked() const {
    return manual_ ? manualClock_.Now() : wallClock_.Now();
}

double SimulatorThread::Now() const {
    std::lock_guard lock(mutex_);
    return NowLocked();
}

void SimulatorThread::After(double seconds, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push(Item{NowLocked() + (seconds > 0 ? seconds : 0), nextSeq_++, std::move(work)});
    }
    wake_.notify_all();
}

void SimulatorThread::Advance(double seconds) {
    {
        std::lock_guard lock(mutex_);
        if (seconds > 0) manualClock_.Advance(seconds);
    }
    wake_.notify_all();
}

// Work is due within a nanosecond of its time, so steps of a manual clock that add up to it in
// floating point reach it.
constexpr double kSlack = 1e-9;

bool SimulatorThread::IdleLocked() const {
    // The running item has already left the queue, so busy_ is what keeps WaitIdle from returning
    // too early.
    return !busy_ && (queue_.empty() || queue_.top().due > NowLocked() + kSlack);
}

void SimulatorThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || IdleLocked(); });
}

void SimulatorThread::Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Ten steps of 0.1 add up to 0.9999999999999999; the slack still runs work due at 1.0.
        if (!queue_.empty() && queue_.top().due <= NowLocked() + kSlack) {
            // priority_queue::top is const; the item leaves the queue before it runs.
            Item item = std::move(const_cast<Item&>(queue_.top()));
            queue_.pop();
            busy_ = true;
            // Work may call After or Now, which lock this mutex, so it must run unlocked.
            lock.unlock();
            try {
                item.work();
            } catch (const std::exception& e) {
                Engine::Log::Error(std::string("commerce simulator: ") + e.what());
            }
            lock.lock();
            busy_ = false;
            continue;
        }
        idle_.notify_all();
        // Real time never makes work due on a manual clock, so only a signal can end that wait.
        if (queue_.empty() || manual_)
            wake_.wait(lock);
        else
            wake_.wait_for(lock, std::chrono::duration<double>(queue_.top().due - NowLocked()));
    }
    idle_.notify_all();
}

}  // namespace Commerce
