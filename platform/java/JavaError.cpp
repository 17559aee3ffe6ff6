#include "platform/java/JavaError.h"

#include "platform/java/JavaString.h"
#include "platform/java/LocalRef.h"

namespace Java {
namespace {

// Calls a no-argument method returning a String on obj; empty when anything fails (the failure is
// cleared: we are already reporting an error and must not raise another).
std::string CallText(JNIEnv* env, jobject obj, const char* cls, const char* method) {
    LocalRef<jclass> c(env, env->FindClass(cls));
    if (env->ExceptionCheck() || !c) {
        env->ExceptionClear();
        return {};
    }
    jmethodID id = env->GetMethodID(c.get(), method, "()Ljava/lang/String;");
    if (env->ExceptionCheck() || !id) {
        env->ExceptionClear();
        return {};
    }
    LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(obj, id)));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    try {
        return JavaString::ToNative(env, s.get()).value_or("");
    } catch (const JavaError&) {
        return {};
    }
}

}  // namespace

void JavaError::ThrowIfPending(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    LocalRef<jthrowable> t(env, env->ExceptionOccurred());
    env->ExceptionClear();
    std::string text = CallText(env, t.get(), "java/lang/Throwable", "toString");
    LocalRef<jclass> cls(env, env->GetObjectClass(t.get()));
    std::string name = CallText(env, cls.get(), "java/lang/Class", "getName");
    if (text.empty()) text = name.empty() ? "Java exception" : name;
    throw JavaError(text, name);
}

}  // namespace Java
