#pragma once
// Base of asynchronous operations that routines can co_await. Whoever advances the operation calls
// Complete() once; completion callbacks run then, on the main thread.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Routine.h"

namespace Engine {

class AsyncOperation;

// What `co_await op` suspends on; it refers to the operation (and keeps a shared one alive).
struct OperationAwaiter {
    std::shared_ptr<AsyncOperation> keep;
    AsyncOperation* op;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

class AsyncOperation {
public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : progress_; }
    void setProgress(float p) { progress_ = p; }

    // Runs fn when the operation completes (at once if it already has).
    void OnCompleted(std::function<void()> fn) {
        if (done_) fn();
        else completed_.push_back(std::move(fn));
    }

    OperationAwaiter operator co_await() { return {nullptr, this}; }

protected:
    void Complete() {
        if (done_) return;
        done_ = true;
        auto cbs = std::move(completed_);
        for (auto& f : cbs) f();
    }

private:
    bool done_ = false;
    float progress_ = 0;
    std::vector<std::function<void()>> completed_;
};

// Lets `co_await op;` work on a shared_ptr to an operation.
template <class T>
    requires std::is_base_of_v<AsyncOperation, T>
OperationAwaiter operator co_await(const std::shared_ptr<T>& op) {
    return {op, op.get()};
}

inline bool OperationAwaiter::await_ready() const noexcept { return op->isDone(); }

}  // namespace Engine
