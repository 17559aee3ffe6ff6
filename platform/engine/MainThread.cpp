#include "platform/engine/MainThread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"

namespace Engine {
namespace {

struct Item {
    int frames;  // drains still to skip
    std::function<void()> fn;
};

struct QueueState {
    std::mutex mutex;
    std::vector<Item> items;
    std::atomic<bool> bound{false};
    std::thread::id mainThread;
};

QueueState& Q() {
    static auto* q = new QueueState();  // process-wide; never torn down at exit
    return *q;
}

}  // namespace

void MainThread::Post(std::function<void()> fn) { PostAfterFrames(0, std::move(fn)); }

void MainThread::PostAfterFrames(int frames, std::function<void()> fn) {
    if (!fn) return;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.push_back({frames < 0 ? 0 : frames, std::move(fn)});
}

void MainThread::PostGuarded(LifetimeGuard guard, std::function<void()> fn) {
    if (!fn) return;
    Post([guard = std::move(guard), fn = std::move(fn)] {
        if (guard.alive()) fn();
    });
}

bool MainThread::IsMainThread() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    if (!q.bound.load()) {
        q.mainThread = std::this_thread::get_id();
        q.bound = true;
    }
    return q.mainThread == std::this_thread::get_id();
}

void MainThread::BindToCurrentThread() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.mainThread = std::this_thread::get_id();
    q.bound = true;
}

int MainThread::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return static_cast<int>(q.items.size());
}

int MainThread::Drain() {
    auto& q = Q();
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(q.mutex);
        std::vector<Item> later;
        for (auto& it : q.items) {
            if (it.frames == 0)
                due.push_back(std::move(it.fn));
            else
                later.push_back({it.frames - 1, std::move(it.fn)});
        }
        q.items = std::move(later);
    }
    for (auto& fn : due) {
        try {
            fn();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    return static_cast<int>(due.size());
}

void MainThread::Clear() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.clear();
    q.bound = false;
}

}  // namespace Engine
