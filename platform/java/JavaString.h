#pragma once
// Texts across JNI. Our texts are UTF-8; Java strings are UTF-16. JNI's own "UTF" functions speak a
// modified UTF-8 that breaks characters outside the basic plane (emoji) and embedded NULs, so the
// conversion goes through UTF-16 here (Engine::Utf8: each ill-formed part of a text becomes one
// U+FFFD, and so does a lone surrogate coming back). Thread of env.
#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/java/LocalRef.h"

namespace Java {

class JavaString {
  public:
    // A new Java string (local reference). Throws JavaError when the machine is out of memory.
    static LocalRef<jstring> ToJava(JNIEnv* env, std::string_view text);
    // The UTF-8 text of s; a null string gives nullopt.
    static std::optional<std::string> ToNative(JNIEnv* env, jstring s);
};

}  // namespace Java
