// Android: the application loads this library with System.loadLibrary on its main thread; the
// machine calls JNI_OnLoad there, which is where we learn the machine and the class loader of the
// application's classes (the context class loader of that thread).
#ifdef __ANDROID__
#include <jni.h>

#include "platform/java/JavaVm.h"

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jobject loader = nullptr;
    jclass threadClass = env->FindClass("java/lang/Thread");
    jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    jmethodID getLoader = env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
    if (current && getLoader) {
        jobject thread = env->CallStaticObjectMethod(threadClass, current);
        jobject local = thread ? env->CallObjectMethod(thread, getLoader) : nullptr;
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (local) loader = env->NewGlobalRef(local);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    Java::JavaVm::Adopt(vm, loader);
    return JNI_VERSION_1_6;
}
#endif
