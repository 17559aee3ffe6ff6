// Compiled, never run (see CMakeLists.txt): every engine awaitable is accepted in a routine.
#include <coroutine>
#include <memory>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Routine.h"

namespace {

struct Op : Engine::AsyncOperation {};

// Looks like an awaitable, but would resume the routine whenever and wherever it likes.
struct Foreign {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

Engine::Routine Child() {
    co_await Engine::NextFrame{};
}

Engine::Routine Uses(Op& op, std::shared_ptr<Op> shared, Engine::RoutineHandle handle) {
    co_await Engine::NextFrame{};
    co_await Engine::WaitSeconds(0.5);
    co_await Engine::WaitSeconds(0.5f);
    co_await Engine::WaitRealSeconds(1);
    co_await Engine::WaitUntil([] { return true; });
    co_await op;
    co_await shared;
    co_await handle;
    co_await Child();
#ifdef FOREIGN_AWAITABLE
    co_await Foreign{};
#endif
}

}  // namespace

void Make();
void Make() {
    Op op;
    auto r = Uses(op, nullptr, {});
    (void)r;
#ifdef DROPPED_ROUTINE
    Child();
#endif
}
