/*
 * Implements the waits of routines and the steps that resume and end them. Each await_suspend
 * stores a predicate and the current frame in the promise; the Runtime polls the predicate and
 * calls Resume, which runs the routine to its next wait or its end. RoutineState owns the
 * coroutine frame, and Destroy frees it, at once or after the running step returns.
 */
#include "platform/engine/Routine.h"

#include <charconv>
#include <system_error>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Engine {
namespace {
using H = std::coroutine_handle<Routine::promise_type>;
long long Frame() {
    return Runtime::Get().time().frameCount;
}
// RunRoutines skips a routine whose suspendFrame is the current frame, so even a predicate that is
// already true waits for a later one.
void Wait(H h, std::function<bool()> ready) {
    h.promise().suspendFrame = Frame();
    h.promise().ready = std::move(ready);
}
}  // namespace

RoutineState::~RoutineState() {
    Destroy();
}

void RoutineState::Destroy() {
    // A coroutine may not be destroyed while it executes; Resume sees the flag and calls Destroy
    // again.
    if (running) {
        stopped = true;
        return;
    }
    if (handle) {
        // Emptied first: destructors of the routine's locals may come back into Destroy, which
        // must not free the frame twice.
        auto h = std::exchange(handle, {});
        h.destroy();
    }
    finished = true;
}

Routine::~Routine() {
    if (h_) h_.destroy();
    if (child_ && !child_->finished) child_->Destroy();
}

bool Routine::await_suspend(H parent) {
    Component* host = parent.promise().host;
    if (!host) return false;  // not hosted: nothing runs it
    child_ = host->StartRoutine(std::move(*this), true).state();
    if (child_->finished) return false;  // ended in its first run: continue at once
    auto st = child_;
    Wait(parent, [st] { return st->finished; });
    return true;
}

void Routine::await_resume() {
    if (child_ && child_->error) std::rethrow_exception(child_->error);
}

void RoutineHandle::Resume(const std::shared_ptr<RoutineState>& s) {
    if (!s || s->finished || !s->handle) return;
    auto h = s->handle;
    // Cleared before resuming, because the body stores its next wait during resume().
    h.promise().ready = nullptr;
    h.promise().waitsOnOperation = false;
    h.promise().wakeAtTime.reset();
    h.promise().wakeAtRealtime.reset();
    s->running = true;
    h.resume();
    s->running = false;
    if (h.done()) {
        // The exception is copied out here, since Destroy frees the promise that holds it.
        if (auto e = h.promise().error) {
            if (s->nested)
                s->error = e;
            else
                Log::Exception(e);
        }
        s->Destroy();
    } else if (s->stopped) {
        s->Destroy();
    }
}

void RoutineHandle::await_suspend(H h) {
    auto st = s_;
    Wait(h, [st] { return !st || st->finished; });
}

void NextFrame::await_suspend(H h) {
    Wait(h, [] { return true; });
}

// to_chars gives the shortest decimal that reads back as the same float: 0.3f becomes "0.3" and
// then the double 0.3, where a plain cast gives about 0.300000012.
double WaitSeconds::AsWritten(float s) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, s);
    double d = s;
    if (res.ec == std::errc()) std::from_chars(buf, res.ptr, d);
    return d;
}

void WaitSeconds::await_suspend(H h) {
    double target = Runtime::Get().time().time + seconds;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to slightly less than 1.0 and would
    // otherwise miss a target of 1.0 by a frame.
    Wait(h, [target] { return Runtime::Get().time().time + 1e-9 >= target; });
    h.promise().wakeAtTime = target;
}

void WaitRealSeconds::await_suspend(H h) {
    double target = Runtime::Get().time().realtime + seconds;
    Wait(h, [target] { return Runtime::Get().time().realtime + 1e-9 >= target; });
    h.promise().wakeAtRealtime = target;
}

void WaitUntil::await_suspend(H h) {
    // Kept so that await_resume can reach the promise where RunRoutines stored the predicate's
    // exception.
    waiter_ = h;
    auto p = predicate;
    Wait(h, [p] { return p(); });
}

void WaitUntil::await_resume() {
    if (waiter_)
        if (auto e = std::exchange(waiter_.promise().waitError, nullptr)) std::rethrow_exception(e);
}

void OperationAwaiter::await_suspend(H h) {
    auto keepAlive = keep;
    auto st = state;
    Wait(h, [keepAlive, st] { return st->done || st->destroyed; });
    // Lets Settle resume the routine in the frame it suspended in, which RunRoutines would not do.
    h.promise().waitsOnOperation = true;
}

}  // namespace Engine
