#pragma once
// The producing side of a Task: whoever does the work ends the task once, from any thread; later
// attempts to end it are ignored and answer false. Copies share the task.
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/firebase/Task.h"

namespace Firebase {

template <class T>
class TaskCompletionSource {
  public:
    using Value = typename Task<T>::Value;

    TaskCompletionSource() : s_(std::make_shared<typename Task<T>::State>()) {}

    Task<T> GetTask() const { return Task<T>(s_); }

    bool TrySetResult(Value v = Value{}) {
        return End([&](auto& s) {
            s.value = std::move(v);
            s.status = TaskStatus::Completed;
        });
    }
    bool TrySetException(std::exception_ptr e) { return TrySetExceptions({std::move(e)}); }
    bool TrySetExceptions(std::vector<std::exception_ptr> errors) {
        return End([&](auto& s) {
            s.errors = std::move(errors);
            s.status = TaskStatus::Faulted;
        });
    }
    bool TrySetCanceled() {
        return End([](auto& s) { s.status = TaskStatus::Canceled; });
    }

    // A task that has ended already (its continuations still run in a later frame).
    static Task<T> FromResult(Value v = Value{}) {
        TaskCompletionSource src;
        src.TrySetResult(std::move(v));
        return src.GetTask();
    }
    static Task<T> FromException(std::exception_ptr e) {
        TaskCompletionSource src;
        src.TrySetException(std::move(e));
        return src.GetTask();
    }

  private:
    template <class F>
    bool End(F&& set) {
        std::vector<std::function<void(const Task<T>&)>> run;
        {
            std::lock_guard lock(s_->mutex);
            if (s_->status != TaskStatus::Running) return false;
            set(*s_);
            run = std::move(s_->continuations);
        }
        for (auto& fn : run) Engine::MainThread::Post([t = GetTask(), fn = std::move(fn)] { fn(t); });
        return true;
    }
    std::shared_ptr<typename Task<T>::State> s_;
};

}  // namespace Firebase
