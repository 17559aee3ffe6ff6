#include "platform/java/ThreadEnv.h"

#include "platform/java/JavaError.h"
#include "platform/java/JavaVm.h"

namespace Java {
namespace {

// Detaches the thread at its end if we attached it; the machine refuses to let a thread that it
// knows end without detaching (its Java thread object would stay alive).
struct Attachment {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    ~Attachment();
    void Detach() {
        if (vm) vm->DetachCurrentThread();
        vm = nullptr;
        env = nullptr;
    }
};

thread_local Attachment t_attachment;
// Set once the thread's attachment is gone (thread end, or process exit for the main thread): what
// runs after that (static destructors) must not attach again. Trivial, so it outlives the attachment.
thread_local bool t_ending = false;

Attachment::~Attachment() {
    t_ending = true;
    Detach();
}

}  // namespace

JNIEnv* ThreadEnv::Current() {
    if (t_ending) throw JavaError("the thread is ending; it cannot call Java any more");
    if (t_attachment.env) return t_attachment.env;
    JavaVM* vm = JavaVm::Get();
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;  // a Java thread or one attached by its owner
    if (rc != JNI_EDETACHED)
        throw JavaError("the Java machine refused this thread (JNI error " + std::to_string(rc) + ")");
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("native"), nullptr};
#ifdef __ANDROID__
    rc = vm->AttachCurrentThreadAsDaemon(&env, &args);
#else
    rc = vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args);
#endif
    if (rc != JNI_OK)
        throw JavaError("could not attach the thread to the Java machine (JNI error " + std::to_string(rc) +
                        ")");
    t_attachment.vm = vm;
    t_attachment.env = env;
    return env;
}

JNIEnv* ThreadEnv::IfAttached() {
    if (t_ending || !JavaVm::Started()) return nullptr;
    if (t_attachment.env) return t_attachment.env;
    JNIEnv* env = nullptr;
    if (JavaVm::Get()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return env;
}

bool ThreadEnv::AttachedHere() {
    return t_attachment.env != nullptr;
}

void ThreadEnv::DetachCurrent() {
    t_attachment.Detach();
}

}  // namespace Java
