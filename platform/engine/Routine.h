#pragma once
// Frame-driven routines as C++20 coroutines. A routine is a function returning Routine that uses
//   co_await NextFrame{};            // resume in the next frame
//   co_await WaitSeconds{0.3};    // resume on the first frame at or after 0.3 s of scaled time
//   co_await WaitUntil{[]{...}};     // resume on the first later frame where the predicate holds
//   co_await someAsyncOperation;     // resume once the operation is done (shared_ptr or reference),
//                                    // in the same frame when it completes during the frame
//   co_await OtherRoutine();         // run a nested routine to its end
//   co_await handle;                 // a RoutineHandle: resume once that routine has ended
// Component::StartRoutine runs it at once up to its first wait; the Runtime resumes it after the
// components' updates of each frame. A routine ends with its host component. Main thread only.
//
// Only these awaitables compile in a routine (anything else is refused by await_transform, so a
// foreign awaitable that would resume the routine on another thread or never cannot slip in). An
// operation awaited by reference that is freed before it completes ends the wait with
// OperationDestroyed thrown at the co_await; the routine never reads the freed operation.
// Routine is [[nodiscard]]: a routine made and dropped never runs.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Engine {

class Component;
class AsyncOperation;
struct RoutineState;
class Routine;
class RoutineHandle;
struct NextFrame;
struct WaitSeconds;
struct WaitRealSeconds;
struct WaitUntil;
struct OperationAwaiter;

// The awaitables of the engine, the only ones a routine may co_await.
template <class A>
concept EngineAwaitable =
    std::is_same_v<std::remove_cvref_t<A>, NextFrame> ||
    std::is_same_v<std::remove_cvref_t<A>, WaitSeconds> ||
    std::is_same_v<std::remove_cvref_t<A>, WaitRealSeconds> ||
    std::is_same_v<std::remove_cvref_t<A>, WaitUntil> || std::is_same_v<std::remove_cvref_t<A>, Routine> ||
    std::is_same_v<std::remove_cvref_t<A>, RoutineHandle> ||
    std::is_same_v<std::remove_cvref_t<A>, OperationAwaiter> ||
    std::is_base_of_v<AsyncOperation, std::remove_cvref_t<A>>;

template <class T>
struct IsOperationPointer : std::false_type {};
template <class T>
struct IsOperationPointer<std::shared_ptr<T>> : std::bool_constant<std::is_base_of_v<AsyncOperation, T>> {};

class [[nodiscard]] Routine {
  public:
    struct promise_type {
        std::function<bool()> ready;  // what the routine waits for; empty means "not waiting"
        long long suspendFrame = 0;
        // The wait is for an asynchronous operation: it may end in the frame it began in.
        bool waitsOnOperation = false;
        // The scaled time (WaitSeconds) or real time (WaitRealSeconds) at which the wait ends, so
        // the frame loop can run a frame then rather than at the next tick after it.
        std::optional<double> wakeAtTime, wakeAtRealtime;
        std::exception_ptr error;
        // What a wait's predicate threw; the awaiter rethrows it where the routine waits.
        std::exception_ptr waitError;
        Component* host = nullptr;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Passes the engine's awaitables through unchanged and refuses every other type.
        template <class A>
            requires EngineAwaitable<A>
        A&& await_transform(A&& a) noexcept {
            return std::forward<A>(a);
        }
        template <class P>
            requires IsOperationPointer<std::remove_cvref_t<P>>::value
        P&& await_transform(P&& p) noexcept {
            return std::forward<P>(p);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    // A nested routine belongs to the frame that awaits it: when that frame goes (its routine was
    // stopped or its host destroyed), the nested routine is stopped with it.
    ~Routine();
    Handle Release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return static_cast<bool>(h_); }

    // Awaiting a Routine inside another runs it as a nested routine on the same host.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume();

  private:
    Handle h_;
    std::shared_ptr<RoutineState> child_;
};

// The running state of a started routine; RoutineHandle refers to it.
struct RoutineState {
    Routine::Handle handle;
    Component* host = nullptr;
    bool finished = false;
    bool stopped = false;
    bool running = false;      // inside resume(); destruction waits until it returns
    bool nested = false;       // awaited by a parent routine, which receives its exception
    std::exception_ptr error;  // an exception that ended a nested routine, rethrown in the parent
    ~RoutineState();
    void Destroy();
};

// What StartRoutine returns: lets the caller ask whether it ended, stop it, or co_await it.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : s_(std::move(s)) {}
    bool IsRunning() const { return s_ && !s_->finished; }
    bool IsFinished() const { return !s_ || s_->finished; }
    explicit operator bool() const { return static_cast<bool>(s_); }
    const std::shared_ptr<RoutineState>& state() const { return s_; }

    bool await_ready() const noexcept { return IsFinished(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}

    // Resumes a routine once and finishes it when it returns or throws (Runtime and StartRoutine).
    static void Resume(const std::shared_ptr<RoutineState>& s);

  private:
    std::shared_ptr<RoutineState> s_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    // A float delay waits the decimal it was written as: 0.1f waits 0.1 s, not 0.100000001 s (which
    // would cost a frame when the frames add up to exactly 0.1 s).
    template <class F>
        requires std::is_same_v<F, float>
    explicit WaitSeconds(F s) : seconds(AsWritten(s)) {}
    static double AsWritten(float s);
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

// Waits seconds of unscaled (real) time.
struct WaitRealSeconds {
    double seconds;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

// The predicate runs once a frame on the main thread; an exception it throws ends the wait and is
// rethrown at the co_await, where the routine may catch it (else it ends the routine, logged).
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume();

  private:
    std::coroutine_handle<Routine::promise_type> waiter_;
};

}  // namespace Engine
