#pragma once
// The error of a failed Java call: a Java exception that was pending (cleared before this is
// thrown, so the thread may go on calling Java), a missing class, method or field, or a machine that
// could not start. `javaClass()` names the Java exception's class ("java.lang.NoSuchMethodError"), or
// is empty for failures on the native side; what() is the exception's own text form.
#include <jni.h>

#include <stdexcept>
#include <string>

namespace Java {

class JavaError : public std::runtime_error {
  public:
    explicit JavaError(const std::string& message, std::string javaClass = {})
        : std::runtime_error(message), javaClass_(std::move(javaClass)) {}
    const std::string& javaClass() const { return javaClass_; }

    // If a Java exception is pending on env: clears it and throws it as a JavaError. Every JNI call
    // that can raise one is followed by this.
    static void ThrowIfPending(JNIEnv* env);

  private:
    std::string javaClass_;
};

}  // namespace Java
