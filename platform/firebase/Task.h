#pragma once
// The result of an asynchronous client operation. A Task is a shared handle to one result that ends
// exactly once: completed with a value, faulted with errors, or cancelled (TaskCompletionSource
// ends it, from any thread). ContinueWithOnMainThread runs a continuation on the main thread, in a
// frame after the end and never inside the call that registers it (Engine::MainThread). Copies share
// the result; a handle keeps it alive. Status and results may be read from any thread;
// ContinueWithOnMainThread is main-thread only.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/MainThread.h"
#include "platform/firebase/AggregateError.h"

namespace Firebase {

enum class TaskStatus { Running, Completed, Faulted, Canceled };

// Reading the result of a task that was cancelled.
struct TaskCanceledError : std::runtime_error {
    TaskCanceledError() : std::runtime_error("A task was canceled.") {}
};

template <class T>
class TaskCompletionSource;

template <class T>
class Task {
  public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    TaskStatus Status() const {
        std::lock_guard lock(s_->mutex);
        return s_->status;
    }
    // Ended in any way.
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Completed; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }

    // The value of a completed task. Throws the AggregateError of a faulted one, TaskCanceledError
    // for a cancelled one and std::logic_error while it runs.
    const Value& Result() const
        requires(!std::is_void_v<T>)
    {
        std::lock_guard lock(s_->mutex);
        switch (s_->status) {
            case TaskStatus::Completed:
                return *s_->value;
            case TaskStatus::Faulted:
                throw AggregateError(s_->errors);
            case TaskStatus::Canceled:
                throw TaskCanceledError();
            case TaskStatus::Running:
                break;
        }
        throw std::logic_error("the task has not ended");
    }
    // The failure of a faulted task (no inner errors otherwise).
    AggregateError Exception() const {
        std::lock_guard lock(s_->mutex);
        return AggregateError(s_->status == TaskStatus::Faulted ? s_->errors
                                                                : std::vector<std::exception_ptr>{});
    }

    // Main thread: fn(task) runs on the main thread once the task has ended.
    void ContinueWithOnMainThread(std::function<void(const Task&)> fn) const {
        if (!fn) return;
        std::unique_lock lock(s_->mutex);
        if (s_->status == TaskStatus::Running) {
            // Held without a handle to the task, so a task that never ends leaks nothing.
            s_->continuations.push_back(std::move(fn));
            return;
        }
        lock.unlock();
        Engine::MainThread::Post([self = *this, fn = std::move(fn)] { fn(self); });
    }

  private:
    friend class TaskCompletionSource<T>;
    struct State {
        std::mutex mutex;
        TaskStatus status = TaskStatus::Running;
        std::optional<Value> value;
        std::vector<std::exception_ptr> errors;
        std::vector<std::function<void(const Task&)>> continuations;
    };
    explicit Task(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
};

}  // namespace Firebase
