// The one piece of the Java bridge that needs libjvm itself: starting the embedded machine. It is a
// library of its own, loaded by JavaVm on the first start (Engine::SharedLibrary), so that a run that
// never starts a machine never maps libjvm. Every other JNI call goes through the machine's function
// tables and needs no symbol of libjvm.
#include <jni.h>

extern "C" __attribute__((visibility("default"))) jint LauncherCreateJavaVm(JavaVM** vm, void** env,
                                                                            void* args) {
    return JNI_CreateJavaVM(vm, env, args);
}
