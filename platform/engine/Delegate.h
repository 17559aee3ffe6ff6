#pragma once
// Comparable callbacks. Two delegates are equal when they call the same method on the same target
// (bound member functions), the same free function, or are copies of one wrapped callable.
// std::function alone cannot be compared, so every subscription list in the system uses these.
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Engine {

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
  public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // A free function: identity is the function's address.
    Delegate(R (*f)(A...)) {
        if (!f) return;
        fn_ = f;
        std::memcpy(method_.data(), &f, sizeof(f));
    }

    // Any other callable (a lambda, a functor): a fresh identity that its copies share.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                                !std::is_convertible_v<F, R (*)(A...)> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    Delegate(F&& f) : fn_(std::forward<F>(f)), token_(std::make_shared<const char>(0)) {}

    // A captureless lambda converts to a function pointer; give it a fresh identity too, so that two
    // lambdas written in different places never compare equal.
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                       std::is_convertible_v<F, R (*)(A...)> &&
                                       !std::is_pointer_v<std::decay_t<F>>>,
              class = void>
    Delegate(F&& f) : fn_(std::forward<F>(f)), token_(std::make_shared<const char>(0)) {}

    template <class T>
    static Delegate Bind(T* target, R (T::*m)(A...)) {
        Delegate d;
        d.fn_ = [target, m](A... a) -> R { return (target->*m)(std::forward<A>(a)...); };
        d.target_ = target;
        static_assert(sizeof(m) <= sizeof(d.method_));
        std::memcpy(d.method_.data(), &m, sizeof(m));
        return d;
    }
    template <class T>
    static Delegate Bind(const T* target, R (T::*m)(A...) const) {
        Delegate d;
        d.fn_ = [target, m](A... a) -> R { return (target->*m)(std::forward<A>(a)...); };
        d.target_ = target;
        std::memcpy(d.method_.data(), &m, sizeof(m));
        return d;
    }

    explicit operator bool() const { return static_cast<bool>(fn_); }
    R operator()(A... a) const { return fn_(std::forward<A>(a)...); }

    const void* Target() const { return target_; }

    friend bool operator==(const Delegate& x, const Delegate& y) {
        if (!x.fn_ || !y.fn_) return !x.fn_ && !y.fn_;
        if (x.token_ || y.token_) return x.token_ == y.token_;
        return x.target_ == y.target_ && x.method_ == y.method_;
    }
    friend bool operator==(const Delegate& x, std::nullptr_t) { return !x.fn_; }

  private:
    std::function<R(A...)> fn_;
    const void* target_ = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method_{};
    std::shared_ptr<const char> token_;
};

// An ordered subscription list with delegate equality; Remove takes the last equal entry away, and
// Invoke calls a snapshot, so handlers may subscribe or unsubscribe while it runs.
template <class... A>
class Event {
  public:
    using Handler = Delegate<void(A...)>;
    void Add(Handler h) {
        if (h) handlers_.push_back(std::move(h));
    }
    bool Remove(const Handler& h) {
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if (*it == h) {
                handlers_.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }
    void Clear() { handlers_.clear(); }
    std::size_t Count() const { return handlers_.size(); }
    void Invoke(A... a) const {
        auto snapshot = handlers_;
        for (auto& h : snapshot) h(a...);
    }
    // As Invoke, but a handler that throws does not keep the event from the later ones: its
    // exception goes to onError(std::exception_ptr) and the walk goes on.
    template <class OnError>
    void InvokeGuarded(OnError&& onError, A... a) const {
        auto snapshot = handlers_;
        for (auto& h : snapshot) {
            try {
                h(a...);
            } catch (...) {
                onError(std::current_exception());
            }
        }
    }

  private:
    std::vector<Handler> handlers_;
};

}  // namespace Engine
