#pragma once
// Owner of one JNI global reference: valid on every thread until it is destroyed. Copies share
// the one reference. The last copy deletes it if its thread is attached; otherwise (a thread ending,
// the process exiting) the reference stays with the machine.
#include <jni.h>

#include <memory>

namespace Java {

class GlobalRef {
  public:
    GlobalRef() = default;
    // Makes a new global reference to obj (which may be local); null stays null.
    GlobalRef(JNIEnv* env, jobject obj);

    jobject get() const { return ref_ ? ref_->obj : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

  private:
    struct Holder {
        jobject obj = nullptr;
        ~Holder();
    };
    std::shared_ptr<Holder> ref_;
};

}  // namespace Java
