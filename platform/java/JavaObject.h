#pragma once
// A Java object held by a global reference, with its instance methods called by name; signatures,
// failures and local references as in JavaClass. Copies share the reference. Any thread.
#include <jni.h>

#include "platform/java/GlobalRef.h"
#include "platform/java/JniType.h"
#include "platform/java/LocalRef.h"
#include "platform/java/ThreadEnv.h"

namespace Java {

class JavaObject {
  public:
    JavaObject() = default;
    explicit JavaObject(GlobalRef ref) : ref_(std::move(ref)) {}

    jobject get() const { return ref_.get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Throws JavaError for a null object, a missing method (java.lang.NoSuchMethodError) or an
    // exception the method raised.
    template <class R = void, class... A>
    R Call(const char* method, const A&... args) const {
        if (!get()) throw JavaError(std::string("cannot call ") + method + " on a null Java object");
        JNIEnv* env = ThreadEnv::Current();
        LocalFrame frame(env, static_cast<int>(sizeof...(A)) * 2 + 4);
        LocalRef<jclass> cls(env, env->GetObjectClass(get()));
        jmethodID id = env->GetMethodID(cls.get(), method, JniSignature<R, A...>().c_str());
        JavaError::ThrowIfPending(env);
        jvalue values[sizeof...(A) + 1] = {JniOf<A>::ToJava(env, args)...};
        if constexpr (std::is_void_v<R>) {
            env->CallVoidMethodA(get(), id, values);
            JavaError::ThrowIfPending(env);
        } else {
            R r = JniType<R>::CallOn(env, get(), id, values);
            JavaError::ThrowIfPending(env);
            return r;
        }
    }

  private:
    GlobalRef ref_;
};

}  // namespace Java
