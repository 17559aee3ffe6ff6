#pragma once
// A Java class found by name, held by a global reference, with its static methods called by name:
// the JNI signature comes from the C++ types of the arguments and of the result (JniType.h), so
// CallStatic<bool>("adIsReady", 32, unit) calls "adIsReady(ILjava/lang/String;)Z". Method ids are
// looked up once per name and signature. Every failure (missing method, Java exception, null text
// where a text was expected) clears the pending exception and throws JavaError; the local
// references of a call are released when it returns.
//
// Copies share the class reference and the id cache. Any thread (each call uses the calling
// thread's environment, attaching it when needed).
#include <jni.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/java/GlobalRef.h"
#include "platform/java/JniType.h"
#include "platform/java/ThreadEnv.h"

namespace Java {

class JavaClass {
  public:
    JavaClass() = default;
    // Finds the class; `name` in dotted ("com.a.B") or slashed ("com/a/B") form. Throws JavaError
    // (java.lang.NoClassDefFoundError or ClassNotFoundException) when there is none.
    static JavaClass Find(const std::string& name);

    jclass get() const { return state_ ? static_cast<jclass>(state_->ref.get()) : nullptr; }
    const std::string& name() const;
    explicit operator bool() const { return get() != nullptr; }

    template <class R = void, class... A>
    R CallStatic(const char* method, const A&... args) const {
        JNIEnv* env = ThreadEnv::Current();
        LocalFrame frame(env, static_cast<int>(sizeof...(A)) * 2 + 4);
        jmethodID id = StaticMethodId(env, method, JniSignature<R, A...>());
        jvalue values[sizeof...(A) + 1] = {JniOf<A>::ToJava(env, args)...};
        if constexpr (std::is_void_v<R>) {
            env->CallStaticVoidMethodA(get(), id, values);
            JavaError::ThrowIfPending(env);
        } else {
            R r = JniType<R>::Call(env, get(), id, values);
            JavaError::ThrowIfPending(env);
            return r;
        }
    }

    // The value of a class-level object field, whatever its declared type (found by reflection, as
    // the field's type may be a class that only the host knows); null stays null.
    GlobalRef GetStaticObjectField(const char* field) const;

    // Binds the class's native methods to C++ functions (names and signatures must match the
    // `native` declarations, or JavaError).
    void RegisterNatives(std::initializer_list<JNINativeMethod> methods) const;

    // The id of a static method, cached; throws JavaError (java.lang.NoSuchMethodError).
    jmethodID StaticMethodId(JNIEnv* env, const char* method, const std::string& signature) const;

  private:
    struct State {
        GlobalRef ref;
        std::string name;
        std::mutex mutex;
        std::unordered_map<std::string, jmethodID> ids;
    };
    std::shared_ptr<State> state_;
};

}  // namespace Java
