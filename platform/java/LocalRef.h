#pragma once
// Owner of one JNI local reference: deletes it when it goes out of scope, so loops and long native
// frames do not fill the thread's local reference table. Move-only; belongs to the thread (and the
// native frame) that created the reference.
#include <jni.h>

#include <utility>

#include "platform/java/ThreadEnv.h"

namespace Java {

template <class T = jobject>
class LocalRef {
  public:
    LocalRef() = default;
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() { reset(); }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& o) noexcept : env_(o.env_), ref_(std::exchange(o.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& o) noexcept {
        if (this != &o) {
            reset();
            env_ = o.env_;
            ref_ = std::exchange(o.ref_, nullptr);
        }
        return *this;
    }

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Gives up ownership (the caller deletes it or returns it to Java).
    T release() { return std::exchange(ref_, nullptr); }
    void reset() {
        if (ref_) env_->DeleteLocalRef(ref_);
        ref_ = nullptr;
    }

  private:
    JNIEnv* env_ = nullptr;
    T ref_ = nullptr;
};

}  // namespace Java
