#pragma once
// How a C++ value crosses JNI: its type descriptor in a method signature, and its conversion to a
// jvalue argument or from a call's result. Texts are Java strings, std::optional texts may be null,
// text lists are String[], bool is boolean, int32_t int, int64_t long, float float, double double.
// Conversions make local references that the caller's local frame releases (JavaClass and JavaObject
// open one per call). Thread of env.
#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/java/JavaError.h"
#include "platform/java/JavaString.h"

namespace Java {

template <class T, class Enable = void>
struct JniType;

template <>
struct JniType<void> {
    static constexpr std::string_view descriptor = "V";
};
template <>
struct JniType<bool> {
    static constexpr std::string_view descriptor = "Z";
    static jvalue ToJava(JNIEnv*, bool v) {
        jvalue j;
        j.z = v ? JNI_TRUE : JNI_FALSE;
        return j;
    }
    static bool Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return env->CallStaticBooleanMethodA(c, m, a) == JNI_TRUE;
    }
    static bool CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return env->CallBooleanMethodA(o, m, a) == JNI_TRUE;
    }
};
template <>
struct JniType<int32_t> {
    static constexpr std::string_view descriptor = "I";
    static jvalue ToJava(JNIEnv*, int32_t v) {
        jvalue j;
        j.i = v;
        return j;
    }
    static int32_t Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return env->CallStaticIntMethodA(c, m, a);
    }
    static int32_t CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return env->CallIntMethodA(o, m, a);
    }
};
template <>
struct JniType<int64_t> {
    static constexpr std::string_view descriptor = "J";
    static jvalue ToJava(JNIEnv*, int64_t v) {
        jvalue j;
        j.j = v;
        return j;
    }
    static int64_t Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return env->CallStaticLongMethodA(c, m, a);
    }
    static int64_t CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return env->CallLongMethodA(o, m, a);
    }
};
template <>
struct JniType<float> {
    static constexpr std::string_view descriptor = "F";
    static jvalue ToJava(JNIEnv*, float v) {
        jvalue j;
        j.f = v;
        return j;
    }
    static float Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return env->CallStaticFloatMethodA(c, m, a);
    }
    static float CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return env->CallFloatMethodA(o, m, a);
    }
};
template <>
struct JniType<double> {
    static constexpr std::string_view descriptor = "D";
    static jvalue ToJava(JNIEnv*, double v) {
        jvalue j;
        j.d = v;
        return j;
    }
    static double Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return env->CallStaticDoubleMethodA(c, m, a);
    }
    static double CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return env->CallDoubleMethodA(o, m, a);
    }
};

// Texts. As a result, a null Java string is nullopt for std::optional<std::string> and an error for
// std::string (a caller that cannot tell null apart asked for a value).
struct JniText {
    static constexpr std::string_view descriptor = "Ljava/lang/String;";
    static jvalue ToJava(JNIEnv* env, std::string_view v) {
        jvalue j;
        j.l = JavaString::ToJava(env, v).release();
        return j;
    }
    static std::optional<std::string> FromJava(JNIEnv* env, jobject o) {
        return JavaString::ToNative(env, static_cast<jstring>(o));
    }
};
template <>
struct JniType<std::string> : JniText {
    static std::string Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return Must(env, env->CallStaticObjectMethodA(c, m, a));
    }
    static std::string CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return Must(env, env->CallObjectMethodA(o, m, a));
    }
    static std::string Must(JNIEnv* env, jobject r) {
        JavaError::ThrowIfPending(env);
        auto t = FromJava(env, r);
        if (!t) throw JavaError("the Java method returned null where a text was expected");
        return *t;
    }
};
template <>
struct JniType<std::string_view> : JniText {};
template <>
struct JniType<const char*> : JniText {};
template <size_t N>
struct JniType<char[N]> : JniText {};
template <>
struct JniType<std::optional<std::string>> {
    static constexpr std::string_view descriptor = JniText::descriptor;
    static jvalue ToJava(JNIEnv* env, const std::optional<std::string>& v) {
        if (!v) {
            jvalue j;
            j.l = nullptr;
            return j;
        }
        return JniText::ToJava(env, *v);
    }
    static std::optional<std::string> Call(JNIEnv* env, jclass c, jmethodID m, const jvalue* a) {
        return Take(env, env->CallStaticObjectMethodA(c, m, a));
    }
    static std::optional<std::string> CallOn(JNIEnv* env, jobject o, jmethodID m, const jvalue* a) {
        return Take(env, env->CallObjectMethodA(o, m, a));
    }
    static std::optional<std::string> Take(JNIEnv* env, jobject r) {
        JavaError::ThrowIfPending(env);
        return JniText::FromJava(env, r);
    }
};

// Text lists as String[]; a null std::optional list is a null array.
template <>
struct JniType<std::vector<std::string>> {
    static constexpr std::string_view descriptor = "[Ljava/lang/String;";
    static jvalue ToJava(JNIEnv* env, const std::vector<std::string>& v) {
        static jclass stringClass =
            static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/String")));
        jobjectArray arr = env->NewObjectArray(static_cast<jsize>(v.size()), stringClass, nullptr);
        JavaError::ThrowIfPending(env);
        for (size_t i = 0; i < v.size(); ++i) {
            auto s = JavaString::ToJava(env, v[i]);
            env->SetObjectArrayElement(arr, static_cast<jsize>(i), s.get());
            JavaError::ThrowIfPending(env);
        }
        jvalue j;
        j.l = arr;
        return j;
    }
};
template <>
struct JniType<std::optional<std::vector<std::string>>> {
    static constexpr std::string_view descriptor = JniType<std::vector<std::string>>::descriptor;
    static jvalue ToJava(JNIEnv* env, const std::optional<std::vector<std::string>>& v) {
        if (!v) {
            jvalue j;
            j.l = nullptr;
            return j;
        }
        return JniType<std::vector<std::string>>::ToJava(env, *v);
    }
};

// Enumerations cross as their numbers (int).
template <class E>
struct JniType<E, std::enable_if_t<std::is_enum_v<E>>> : JniType<int32_t> {
    static jvalue ToJava(JNIEnv* env, E v) { return JniType<int32_t>::ToJava(env, static_cast<int32_t>(v)); }
};

template <class T>
using JniOf = JniType<std::remove_cv_t<std::remove_reference_t<T>>>;

// "(argument descriptors)result descriptor", built once per combination of types.
template <class R, class... A>
const std::string& JniSignature() {
    static const std::string sig = [] {
        std::string s = "(";
        (s.append(JniOf<A>::descriptor), ...);
        s += ")";
        s.append(JniOf<R>::descriptor);
        return s;
    }();
    return sig;
}

// Opens a local frame for one call's conversions; everything created in it is released on leaving.
class LocalFrame {
  public:
    LocalFrame(JNIEnv* env, int capacity) : env_(env) {
        if (env_->PushLocalFrame(capacity) != 0) {
            JavaError::ThrowIfPending(env_);
            throw JavaError("could not open a JNI local frame");
        }
    }
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

  private:
    JNIEnv* env_;
};

}  // namespace Java
