/*
 * Keeps the process's single Java machine and its settings in one VmState guarded by one mutex.
 * Settings collect there until a machine exists; Get() then returns the adopted machine or, off
 * Android, builds the class path and options and starts one. Helpers ending in Locked, and
 * RequireNotStarted, expect the caller to hold the mutex.
 */
#include "platform/java/JavaVm.h"

#include <dirent.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/engine/InstallFolders.h"
#include "platform/engine/SharedLibrary.h"
#include "platform/java/JavaError.h"

namespace Java {
namespace {

// Once vm is set it stays set, and the settings are frozen. startFailed and failure record a
// refused start, so that later calls to Get() repeat the same error.
struct VmState {
    std::mutex mutex;
    JavaVM* vm = nullptr;
    jobject appClassLoader = nullptr;
    bool startFailed = false;
    std::string failure;
    std::vector<std::string> extraEntries;
    std::vector<std::string> options;
#ifdef __ANDROID__
    std::string classFolder;  // the application's own class loader has our classes
#else
    std::string classFolder = (Engine::InstallFolders::DataFolder() / "java").string();
#endif
};

VmState& State() {
    static VmState* s = new VmState();  // never destroyed: threads may still ask at exit
    return *s;
}

// Lists the folder's own entries ending in ".jar", without descending into subfolders. An empty
// name or a folder that cannot be opened gives an empty list, not an error.
std::vector<std::string> JarsIn(const std::string& folder) {
    std::vector<std::string> jars;
    if (folder.empty()) return jars;
    DIR* d = opendir(folder.c_str());
    if (!d) return jars;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The length test keeps out a file named just ".jar": "a.jar" has 5 characters and passes.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0)
            jars.push_back(folder + "/" + name);
    }
    closedir(d);
    // readdir promises no order; sorting keeps the class path, and so which jar wins for a
    // duplicated class, the same from run to run.
    std::sort(jars.begin(), jars.end());
    return jars;
}

// Added entries come before the folder's jars, so their classes are found first. With "x.jar"
// added and a folder "/j" holding b.jar and a.jar, the result is "x.jar:/j/a.jar:/j/b.jar".
std::string ClassPathLocked(const VmState& s) {
    std::string path;
    auto add = [&](const std::string& e) {
        if (!path.empty()) path += ':';
        path += e;
    };
    for (auto& e : s.extraEntries) add(e);
    for (auto& e : JarsIn(s.classFolder)) add(e);
    return path;
}

// The check and the change that follows it must happen under one lock, or a machine could start
// between them.
void RequireNotStarted(const VmState& s) {
    if (s.vm) throw JavaError("the Java machine already runs; its class path and options are fixed");
}

#ifndef __ANDROID__
using CreateFn = jint(JavaVM**, void**, void*);

// The starter library (and with it libjvm) is mapped by the first start only.
CreateFn* StarterFunction() {
    try {
        return Engine::SharedLibrary::Open(LAUNCHER_JAVA_VM_STARTER)
            .Function<CreateFn>("LauncherCreateJavaVm");
    } catch (const std::exception& e) {
        // Loader errors are rethrown as JavaError, so callers of Get() and LoadStarter() have one
        // type to catch.
        throw JavaError(std::string("no Java machine: ") + e.what());
    }
}

// Started on a thread of its own: the machine does not like the process's first thread (its stack
// guard cannot be placed there), and the starting thread is detached again right away, so every user
// thread, the main thread included, attaches the same way.
void StartLocked(VmState& s) {
    std::vector<std::string> opts;
    opts.push_back("-Djava.class.path=" + ClassPathLocked(s));
    opts.push_back("-Xrs");  // leave the process's own signals (Ctrl-C, sanitizers) alone
    opts.push_back("-Xss1m");
    for (auto& o : s.options) opts.push_back(o);
    std::vector<JavaVMOption> vmOpts(opts.size());
    // These pointers lead into the strings of opts, so opts must be complete by now and must stay
    // alive and unchanged until the machine is created.
    for (size_t i = 0; i < opts.size(); ++i) vmOpts[i].optionString = const_cast<char*>(opts[i].c_str());
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = static_cast<jint>(vmOpts.size());
    args.options = vmOpts.data();
    // An option the machine does not know makes the start fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;

    CreateFn* create = StarterFunction();
    jint rc = JNI_ERR;
    JavaVM* vm = nullptr;
    std::thread starter([&] {
        JNIEnv* env = nullptr;
        rc = create(&vm, reinterpret_cast<void**>(&env), &args);
        if (rc == JNI_OK) vm->DetachCurrentThread();
    });
    // The thread writes rc and vm by reference, so they may be read only after this join.
    starter.join();
    if (rc != JNI_OK) {
        // Only a refused creation is remembered. When StarterFunction() throws, this flag stays
        // false and the next Get() tries again.
        s.startFailed = true;
        s.failure = "could not start the Java machine (JNI error " + std::to_string(rc) + ")";
        throw JavaError(s.failure);
    }
    s.vm = vm;
}
#endif

}  // namespace

JavaVM* JavaVm::Get() {
    VmState& s = State();
    // Held through the whole start, so threads that arrive together wait and then receive the same
    // machine.
    std::lock_guard lock(s.mutex);
    if (s.vm) return s.vm;
    if (s.startFailed) throw JavaError(s.failure);
#ifdef __ANDROID__
    throw JavaError("no Java machine: the library was not loaded by the application");
#else
    StartLocked(s);
    return s.vm;
#endif
}

void JavaVm::LoadStarter() {
#ifndef __ANDROID__
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.vm) StarterFunction();
#endif
}

// Can block while another thread is starting the machine, because Get() holds the mutex until that
// ends.
bool JavaVm::Started() {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    return s.vm != nullptr;
}

void JavaVm::Adopt(JavaVM* vm, jobject appClassLoader) {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    s.vm = vm;
    // The reference is stored as given, so it must be a global one that the caller keeps alive.
    s.appClassLoader = appClassLoader;
}

void JavaVm::AddClassPath(const std::string& entry) {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    RequireNotStarted(s);
    // A repeated entry keeps its first position in the search order.
    if (std::find(s.extraEntries.begin(), s.extraEntries.end(), entry) == s.extraEntries.end())
        s.extraEntries.push_back(entry);
}

void JavaVm::SetClassFolder(const std::string& folder) {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    RequireNotStarted(s);
    s.classFolder = folder;
}

void JavaVm::AddOption(const std::string& option) {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    RequireNotStarted(s);
    // Unlike class path entries, options are not checked for duplicates; they are passed in the
    // order added, after the built-in ones.
    s.options.push_back(option);
}

std::string JavaVm::ClassPath() {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    return ClassPathLocked(s);
}

jobject JavaVm::AppClassLoader() {
    VmState& s = State();
    std::lock_guard lock(s.mutex);
    return s.appClassLoader;
}

}  // namespace Java
