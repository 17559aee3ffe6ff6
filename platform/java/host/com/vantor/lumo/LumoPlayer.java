package com.vantor.lumo;

/**
 * Desktop stand-in of the engine's host activity holder class: the class-level field
 * "currentActivity" holds the activity that the native side talks to. On a device the engine's own
 * holder class plays this part.
 */
public final class LumoPlayer {
    public static volatile LumoActivity currentActivity;

    private LumoPlayer() {}

    /** Starts the desktop activity over the application package's read-only data folder. */
    public static synchronized LumoActivity startActivity(String readOnlyDataFolder) {
        currentActivity = new LumoActivity(readOnlyDataFolder);
        return currentActivity;
    }
}
