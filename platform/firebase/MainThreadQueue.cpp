/*
 * Queues callbacks under a mutex and runs the due ones from an engine frame hook. Each item counts
 * down the drains it must still skip. Attach ties the queue to the engine generation, so call it
 * before posting: the first call for a new generation discards whatever is already queued.
 */
#include "platform/firebase/MainThreadQueue.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Firebase {
namespace {

struct Item {
    int frames;  // drains still to skip
    std::function<void()> fn;
};

struct QueueState {
    std::mutex mutex;
    std::vector<Item> items;
    long long generation = -1;  // engine generation the hook was installed for
    int hook = 0;
};

QueueState& Q() {
    // Never deleted, so a thread that posts during process exit still finds a live mutex and list.
    static auto* q = new QueueState();
    return *q;
}

}  // namespace

void MainThreadQueue::Attach() {
    auto& q = Q();
    auto& rt = Engine::Runtime::Get();
    if (q.generation == rt.generation()) return;
    {
        std::lock_guard lock(q.mutex);
        q.items.clear();  // belongs to the engine that was reset
    }
    q.generation = rt.generation();
    q.hook = rt.AddFrameHook([] { Drain(); });
}

void MainThreadQueue::Post(std::function<void()> fn) {
    if (!fn) return;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.push_back({0, std::move(fn)});
}

void MainThreadQueue::PostAfterFrames(int frames, std::function<void()> fn) {
    if (!fn) return;
    Attach();
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    q.items.push_back({frames < 0 ? 0 : frames, std::move(fn)});
}

// With frames = 2, two drains lower the count to 0 and the third runs the item.
int MainThreadQueue::Drain() {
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
        // Due items have left the list before they run, and the lock is released by then, so a
        // callback may post again without deadlock; its new item waits for the next drain.
        q.items = std::move(later);
    }
    for (auto& fn : due) {
        try {
            fn();
        } catch (...) {
            // Caught per item, so one throwing callback does not keep the rest from running.
            Engine::Log::Exception(std::current_exception());
        }
    }
    return static_cast<int>(due.size());
}

int MainThreadQueue::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return static_cast<int>(q.items.size());
}

}  // namespace Firebase
