package com.vantor.commercetest;

/** A helper class that lacks most methods, one that throws, and one of the wrong result kind. */
public final class IncompleteUtils {
    public static String lastRecord;

    private IncompleteUtils() {}

    public static boolean isTestServer() {
        return true;
    }

    public static String getPierSDKConfig() {
        throw new IllegalStateException("config store broken");
    }

    /** The bridge asks for a double; this answers an int, so the method is not found. */
    public static int getLoadMaxAdEcpm(int adType, String adUnit) {
        return 7;
    }

    public static String getCustomHost() {
        return null;
    }

    public static void record(String a, int n, String c) {
        lastRecord = a + "/" + n + "/" + c;
    }
}
