#pragma once
// The host's current activity: the object in the class-level field "currentActivity" of the host's
// activity holder class. On a device the engine's host fills it. On the desktop the holder class is our
// stand-in (com.vantor.lumo.LumoPlayer), whose activity is started on first use over the application's
// read-only data folder (Engine::Application) and answers the same queries from there.
//
// Any thread (the calls attach it); the handles are global references, valid everywhere.
#include <string>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaObject.h"

namespace Java {

class HostActivity {
  public:
    // Fully qualified name of the host's activity holder class (a build setting of the host).
    static const std::string& HolderClassName();
    // Fully qualified name of the host's application class (for reference only).
    static const std::string& ApplicationClassName();

    // The holder class; throws JavaError when the host has none.
    static JavaClass HolderClass();
    // The activity now in "currentActivity"; on the desktop one is started when the field is empty.
    // Throws JavaError when there is none (a device before the activity exists).
    static JavaObject Current();
    // Desktop: (re)starts the stand-in activity over `readOnlyDataFolder`; returns it.
    static JavaObject StartDesktopActivity(const std::string& readOnlyDataFolder);
};

}  // namespace Java
