#pragma once
// The process's one Java virtual machine. On Android it is the machine of the host activity, lent to
// us when the library is loaded (Adopt, from JNI_OnLoad). On the desktop and in tests it is embedded:
// started on the first call of Get(), once per process, with a class path made of every jar in the
// class folder plus the entries added with AddClassPath. The machine lives until the process ends
// (a machine cannot be started twice in one process, so it is never destroyed).
//
// Any thread. Configuration (AddClassPath, SetClassFolder, AddOption) must happen before the first
// Get(); later calls throw JavaError, because a running machine cannot change its class path.
#include <jni.h>

#include <string>
#include <vector>

namespace Java {

class JavaVm {
  public:
    // The running machine; on the desktop the first call starts it. Throws JavaError when no machine
    // can be started (Android before Adopt, a missing libjvm, a bad option).
    static JavaVM* Get();
    // Desktop: loads what starting a machine needs (libjvm, through the bridge's starter library)
    // without starting one, so a run that will need the machine can fail early. Throws JavaError
    // naming the library when it cannot be loaded; does nothing on Android or once a machine runs.
    static void LoadStarter();
    // Whether a machine runs (without starting one).
    static bool Started();

    // Android: the machine that loaded us, and the class loader of the application's classes, which
    // threads attached from native code do not see on their own (may be null).
    static void Adopt(JavaVM* vm, jobject appClassLoader);

    // Desktop: adds a jar or class folder to the class path of the machine that will be started.
    static void AddClassPath(const std::string& entry);
    // Desktop: the folder whose jars join the class path (the build's java folder by default).
    static void SetClassFolder(const std::string& folder);
    // Desktop: an extra machine option such as "-Xmx64m".
    static void AddOption(const std::string& option);
    // The class path that the machine was (or will be) started with, entries separated by ':'.
    static std::string ClassPath();

    // The application class loader given to Adopt, as a global reference (null on the desktop, where
    // FindClass of an attached thread already sees the class path).
    static jobject AppClassLoader();
};

}  // namespace Java
