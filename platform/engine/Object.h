#pragma once
// Base of everything the engine owns (scene objects, components, data assets). An object is "alive"
// until the engine destroys it; Ref<T> is a non-owning reference that reads as null from then on,
// the way a destroyed engine object compares equal to null.
#include <memory>
#include <string>

#include "platform/engine/Lifetime.h"

namespace Engine {

class Object {
  public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    bool IsDestroyed() const { return life_->destroyed; }
    // Called by the engine when it carries out a destruction; Ref<T> reads null afterwards.
    void MarkDestroyed() {
        life_->destroyed = true;
        lifetime_.End();
    }
    // Ends when the engine carries out the destruction (after OnDestroy) or when the object is freed:
    // callbacks that may outlive the object take lifetime().guard() and check it first.
    const Lifetime& lifetime() const { return lifetime_; }

    struct Life {
        bool destroyed = false;
    };
    const std::shared_ptr<Life>& life() const { return life_; }

    // Requests destruction: scene objects and components go at the end of the current frame.
    static void Destroy(Object* obj);

  private:
    std::string name_;
    std::shared_ptr<Life> life_;
    Lifetime lifetime_;
};

template <class T>
class Ref {
  public:
    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = p->life();
    }
    T* get() const {
        if (!ptr_) return nullptr;
        auto l = life_.lock();
        return (l && !l->destroyed) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<Object::Life> life_;
};

}  // namespace Engine
