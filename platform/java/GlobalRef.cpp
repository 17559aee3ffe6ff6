#include "platform/java/GlobalRef.h"

#include "platform/java/ThreadEnv.h"

namespace Java {

GlobalRef::GlobalRef(JNIEnv* env, jobject obj) {
    if (!obj) return;
    ref_ = std::make_shared<Holder>();
    ref_->obj = env->NewGlobalRef(obj);
}

GlobalRef::Holder::~Holder() {
    // A thread that is not attached (one that is ending, or the main thread during process exit)
    // leaves the reference to the machine, which ends with the process anyway.
    if (JNIEnv* env = obj ? ThreadEnv::IfAttached() : nullptr) env->DeleteGlobalRef(obj);
}

}  // namespace Java
