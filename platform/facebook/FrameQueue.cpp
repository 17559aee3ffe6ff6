/*
 * Runs callbacks after a given number of frames. PostAfterFrames stores them and hooks Drain into
 * the current runtime; each Drain counts the items down and runs those that reached 0.
 */
#include "platform/facebook/FrameQueue.h"

#include <utility>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Facebook {
namespace {

struct Item {
    int frames;
    std::function<void()> fn;
};
struct State {
    std::vector<Item> items;
    long long generation = -1;
};
State& S() {
    static auto* s = new State();
    return *s;
}

void Drain() {
    auto& s = S();
    std::vector<std::function<void()>> due;
    std::vector<Item> later;
    for (auto& it : s.items) {
        if (it.frames == 0)
            due.push_back(std::move(it.fn));
        else
            later.push_back({it.frames - 1, std::move(it.fn)});
    }
    // Replaced before any callback runs, so what a callback posts lands in the new list and waits
    // for a later Drain.
    s.items = std::move(later);
    for (auto& fn : due) {
        try {
            fn();
        } catch (...) {
            Engine::Log::Exception(std::current_exception());
        }
    }
}

}  // namespace

void FrameQueue::PostAfterFrames(int frames, std::function<void()> fn) {
    if (!fn) return;
    auto& s = S();
    auto& rt = Engine::Runtime::Get();
    // A new runtime generation discards the old items and needs its own hook, added once per
    // generation.
    if (s.generation != rt.generation()) {
        s.items.clear();
        s.generation = rt.generation();
        rt.AddFrameHook([] { Drain(); });
    }
    s.items.push_back({frames < 0 ? 0 : frames, std::move(fn)});
}

int FrameQueue::Pending() {
    return static_cast<int>(S().items.size());
}

}  // namespace Facebook
