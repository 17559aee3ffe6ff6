/*
 * Hands out the host's activity by reading a static field of a holder class whose name is fixed at
 * build time. Current() asks HolderClass() for the class, reads the field and, off Android, falls
 * back to StartDesktopActivity() when it is null. Failures surface as JavaError.
 */
#include "platform/java/HostActivity.h"

#include "platform/engine/Application.h"
#include "platform/java/JavaError.h"

#ifndef LAUNCHER_HOST_HOLDER_CLASS
#define LAUNCHER_HOST_HOLDER_CLASS "com.vantor.lumo.LumoPlayer"
#endif
#ifndef LAUNCHER_HOST_APPLICATION_CLASS
#define LAUNCHER_HOST_APPLICATION_CLASS "com.vantor.lumo.LumoApplication"
#endif

namespace Java {

const std::string& HostActivity::HolderClassName() {
    static const std::string name = LAUNCHER_HOST_HOLDER_CLASS;
    return name;
}

const std::string& HostActivity::ApplicationClassName() {
    static const std::string name = LAUNCHER_HOST_APPLICATION_CLASS;
    return name;
}

JavaClass HostActivity::HolderClass() {
    // Initialised once, even when several threads arrive together; if Find throws, nothing is
    // stored and the next call searches again.
    static const JavaClass holder = JavaClass::Find(HolderClassName());
    return holder;
}

JavaObject HostActivity::Current() {
    // Read again on each call, so an activity the host has since replaced is picked up.
    JavaObject activity(HolderClass().GetStaticObjectField("currentActivity"));
#ifndef __ANDROID__
    if (!activity) activity = StartDesktopActivity(Engine::Application::readOnlyDataFolder());
#endif
    if (!activity) throw JavaError("the host has no current activity");
    return activity;
}

JavaObject HostActivity::StartDesktopActivity(const std::string& readOnlyDataFolder) {
    JNIEnv* env = ThreadEnv::Current();
    LocalFrame frame(env, 4);
    JavaClass holder = HolderClass();
    jmethodID start =
        holder.StaticMethodId(env, "startActivity", "(Ljava/lang/String;)Lcom/vantor/lumo/LumoActivity;");
    auto folder = JavaString::ToJava(env, readOnlyDataFolder);
    jobject activity = env->CallStaticObjectMethod(holder.get(), start, folder.get());
    JavaError::ThrowIfPending(env);
    // Built before frame is destroyed, because the local reference in activity dies with the
    // frame.
    return JavaObject(GlobalRef(env, activity));
}

}  // namespace Java
