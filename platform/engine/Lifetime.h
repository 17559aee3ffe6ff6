#pragma once
// The one lifetime guard for callbacks that may outlive their owner. The owner holds a Lifetime
// (a member, so it dies with the owner, or ends it early with End()); a callback captures the
// Lifetime's guard() by value and checks alive() before it touches the owner. Guards are cheap
// copies of a weak token and may be copied and checked on any thread; the owner's death is seen by
// every guard at once. A guard made from nothing (default-constructed) is never alive.
//
// The answer is final only on the owner's own thread (the main thread for engine objects): there the
// owner cannot die between the check and the call. Another thread may use a guard to skip work that
// is no longer wanted, but must hand the call itself to the owner's thread (MainThread::PostGuarded).
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace Engine {

class LifetimeGuard {
  public:
    LifetimeGuard() = default;
    bool alive() const {
        auto s = state_.lock();
        return s && s->load(std::memory_order_acquire);
    }
    explicit operator bool() const { return alive(); }

    // Wraps fn so that it runs only while the owner lives; the wrapper returns whether it ran.
    template <class Fn>
    auto Wrap(Fn fn) const {
        return [guard = *this, fn = std::move(fn)](auto&&... args) mutable {
            if (!guard.alive()) return false;
            fn(std::forward<decltype(args)>(args)...);
            return true;
        };
    }

  private:
    friend class Lifetime;
    explicit LifetimeGuard(std::weak_ptr<std::atomic<bool>> s) : state_(std::move(s)) {}
    std::weak_ptr<std::atomic<bool>> state_;
};

class Lifetime {
  public:
    Lifetime() : state_(std::make_shared<std::atomic<bool>>(true)) {}
    ~Lifetime() { End(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    LifetimeGuard guard() const { return LifetimeGuard(state_); }
    bool alive() const { return state_->load(std::memory_order_acquire); }
    // Every guard handed out so far sees the owner as dead from now on; later guards too.
    void End() {
        if (state_) state_->store(false, std::memory_order_release);
    }

  private:
    std::shared_ptr<std::atomic<bool>> state_;
};

}  // namespace Engine
