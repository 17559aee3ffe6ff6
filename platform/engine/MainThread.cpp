#include "platform/engine/MainThread.h"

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
    std::thread::id mainThread = std::this_thread::get_id();  // the thread that loads the engine
    long long clears = 0;  // a drain under way stops when a reset happened in one of its items
};

QueueState& Q() {
    static auto* q = new QueueState();  // process-wide; never torn down at exit
    return *q;
}

// The engine library is loaded on the thread that will run the frames (before main), so that is the
// main thread until Runtime::Step says otherwise; a worker that asks first is never taken for it.
const bool kBoundAtLoad = (Q(), true);

}  // namespace

void MainThread::Post(std::function<void()> fn) {
    PostAfterFrames(0, std::move(fn));
}

void MainThread::PostAfterFrames(int frames, std::function<void()> fn) {
    if (!fn) return;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.push_back({frames < 0 ? 0 : frames, std::move(fn)});
}

void MainThread::PostGuarded(LifetimeGuard guard, std::function<void()> fn) {
    if (!fn) return;
    Post(guard.Wrap(std::move(fn)));
}

bool MainThread::IsMainThread() {
    (void)kBoundAtLoad;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return q.mainThread == std::this_thread::get_id();
}

void MainThread::BindToCurrentThread() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.mainThread = std::this_thread::get_id();
}

int MainThread::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return static_cast<int>(q.items.size());
}

int MainThread::Drain() {
    auto& q = Q();
    std::vector<std::function<void()>> due;
    long long clears;
    {
        std::lock_guard lock(q.mutex);
        clears = q.clears;
        std::vector<Item> later;
        for (auto& it : q.items) {
            if (it.frames == 0)
                due.push_back(std::move(it.fn));
            else
                later.push_back({it.frames - 1, std::move(it.fn)});
        }
        q.items = std::move(later);
    }
    int ran = 0;
    for (auto& fn : due) {
        try {
            fn();
        } catch (...) {
            Log::Exception(std::current_exception(), "work posted to the main thread");
        }
        ran++;
        std::lock_guard lock(q.mutex);
        if (q.clears != clears) break;  // an engine reset drops what was queued before it
    }
    return ran;
}

void MainThread::Clear() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.clear();
    q.clears++;
    q.mainThread = std::this_thread::get_id();
}

}  // namespace Engine
