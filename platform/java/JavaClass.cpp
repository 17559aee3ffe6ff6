/*
 * Turns a class name into a shared handle and works on that class through JNI: static method ids,
 * static object fields and native bindings. Find() creates the State that copies of the handle
 * share; a default-constructed handle has none, so name() gives an empty text and the other
 * members here throw. JNI calls that may raise a Java exception are followed by ThrowIfPending,
 * which turns it into a JavaError.
 */
#include "platform/java/JavaClass.h"

#include <algorithm>

#include "platform/java/JavaVm.h"
#include "platform/java/LocalRef.h"

namespace Java {

JavaClass JavaClass::Find(const std::string& name) {
    JNIEnv* env = ThreadEnv::Current();
    // FindClass wants slashes and loadClass wants dots, so both spellings are made: "com.a.B"
    // gives "com/a/B" and "com.a.B".
    std::string slashed = name, dotted = name;
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    LocalRef<jclass> cls;
    if (jobject loader = JavaVm::AppClassLoader()) {
        // Threads attached from native code only see the system classes through FindClass; the
        // application's classes come from the loader that loaded them.
        LocalRef<jclass> loaderClass(env, env->GetObjectClass(loader));
        jmethodID loadClass =
            env->GetMethodID(loaderClass.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
        JavaError::ThrowIfPending(env);
        auto jname = JavaString::ToJava(env, dotted);
        cls =
            LocalRef<jclass>(env, static_cast<jclass>(env->CallObjectMethod(loader, loadClass, jname.get())));
    } else {
        cls = LocalRef<jclass>(env, env->FindClass(slashed.c_str()));
    }
    JavaError::ThrowIfPending(env);
    if (!cls) throw JavaError("class not found: " + dotted);
    JavaClass c;
    c.state_ = std::make_shared<State>();
    // The local reference in cls ends with this function; the shared state needs one that outlives
    // it and works on other threads.
    c.state_->ref = GlobalRef(env, cls.get());
    c.state_->name = dotted;
    return c;
}

const std::string& JavaClass::name() const {
    static const std::string none;
    return state_ ? state_->name : none;
}

jmethodID JavaClass::StaticMethodId(JNIEnv* env, const char* method, const std::string& signature) const {
    if (!state_) throw JavaError("no Java class");
    // Name and signature together keep overloads apart: "show" with "(I)V" is stored as
    // "show(I)V".
    std::string key = method;
    key += signature;
    {
        std::lock_guard lock(state_->mutex);
        if (auto it = state_->ids.find(key); it != state_->ids.end()) return it->second;
    }
    // Looked up without the lock, since this can run the class's static initialiser, which may
    // call back into native code. Two threads may both look up the same method; emplace then keeps
    // the first entry. A failed lookup throws before anything is cached.
    jmethodID id = env->GetStaticMethodID(get(), method, signature.c_str());
    JavaError::ThrowIfPending(env);
    if (!id) throw JavaError(std::string("no static method ") + method + signature + " in " + state_->name);
    std::lock_guard lock(state_->mutex);
    state_->ids.emplace(std::move(key), id);
    return id;
}

GlobalRef JavaClass::GetStaticObjectField(const char* field) const {
    if (!state_) throw JavaError("no Java class");
    JNIEnv* env = ThreadEnv::Current();
    LocalFrame frame(env, 8);
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    jmethodID getField =
        env->GetMethodID(classClass.get(), "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    JavaError::ThrowIfPending(env);
    auto jname = JavaString::ToJava(env, field);
    // Class.getField finds public fields only, inherited ones included; any other name raises
    // NoSuchFieldException.
    LocalRef<jobject> f(env, env->CallObjectMethod(get(), getField, jname.get()));
    JavaError::ThrowIfPending(env);
    LocalRef<jclass> fieldClass(env, env->FindClass("java/lang/reflect/Field"));
    jmethodID fieldGet = env->GetMethodID(fieldClass.get(), "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    JavaError::ThrowIfPending(env);
    // A static field has no receiver, hence the null argument; on an instance field it would raise
    // a NullPointerException.
    LocalRef<jobject> value(env, env->CallObjectMethod(f.get(), fieldGet, nullptr));
    JavaError::ThrowIfPending(env);
    return GlobalRef(env, value.get());
}

void JavaClass::RegisterNatives(std::initializer_list<JNINativeMethod> methods) const {
    if (!state_) throw JavaError("no Java class");
    JNIEnv* env = ThreadEnv::Current();
    env->RegisterNatives(get(), methods.begin(), static_cast<jint>(methods.size()));
    JavaError::ThrowIfPending(env);
}

}  // namespace Java
