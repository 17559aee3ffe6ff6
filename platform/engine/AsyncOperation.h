#pragma once
// Base of asynchronous operations that routines can co_await. Whoever advances the operation calls
// Complete() once; completion callbacks run then, on the main thread. Main thread only.
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/engine/Routine.h"

namespace Engine {

class AsyncOperation;

// Thrown at `co_await op` when op was freed before it completed.
struct OperationDestroyed : std::logic_error {
    OperationDestroyed() : std::logic_error("the awaited operation was destroyed before it completed") {}
};

// What an operation shares with those who wait for it: it outlives the operation, so a wait never
// reads a freed operation.
struct OperationState {
    bool done = false;
    bool destroyed = false;
};

// What `co_await op` suspends on: the operation's shared state (and a shared operation kept alive).
struct OperationAwaiter {
    std::shared_ptr<AsyncOperation> keep;
    std::shared_ptr<const OperationState> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const {
        if (!state->done) throw OperationDestroyed();
    }
};

class AsyncOperation {
  public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() { state_->destroyed = true; }
    bool isDone() const { return state_->done; }
    float progress() const { return state_->done ? 1.0f : progress_; }
    void setProgress(float p) { progress_ = p; }

    // Runs fn when the operation completes (at once if it already has).
    void OnCompleted(std::function<void()> fn) {
        if (state_->done)
            fn();
        else
            completed_.push_back(std::move(fn));
    }

    OperationAwaiter operator co_await() { return {nullptr, state_}; }

  protected:
    void Complete() {
        if (state_->done) return;
        state_->done = true;
        auto cbs = std::move(completed_);
        for (auto& f : cbs) f();
    }

  private:
    std::shared_ptr<OperationState> state_ = std::make_shared<OperationState>();
    float progress_ = 0;
    std::vector<std::function<void()>> completed_;
};

// Lets `co_await op;` work on a shared_ptr to an operation.
template <class T>
    requires std::is_base_of_v<AsyncOperation, T>
OperationAwaiter operator co_await(const std::shared_ptr<T>& op) {
    OperationAwaiter a = op->operator co_await();
    a.keep = op;
    return a;
}

}  // namespace Engine
