package com.vantor.jnitest;

import java.util.ArrayList;
import java.util.List;

/** Java side of the bridge tests: methods of every argument kind, failures, threads and a native. */
public final class Probe {
    public static Object instance = new Probe("probe");
    public static Object nothing = null;
    public static final List<String> calls = new ArrayList<>();

    private final String name;

    private Probe(String name) {
        this.name = name;
    }

    public static int add(int a, int b) {
        return a + b;
    }

    public static long widen(long v) {
        return v * 2;
    }

    public static boolean not(boolean v) {
        return !v;
    }

    public static float half(float v) {
        return v / 2;
    }

    public static double twice(double v) {
        return v * 2;
    }

    public static String echo(String s) {
        return s;
    }

    public static int length(String s) {
        return s == null ? -1 : s.length();
    }

    public static String join(String[] parts) {
        return parts == null ? "null" : String.join("+", parts);
    }

    public static String nullText() {
        return null;
    }

    public static void record(String what, int n, boolean b, float f, double d, String[] list) {
        calls.add(what + "|" + n + "|" + b + "|" + f + "|" + d + "|" + (list == null ? "null" : String.join(",", list)));
    }

    public static String lastCall() {
        return calls.isEmpty() ? null : calls.get(calls.size() - 1);
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static int countThreads(String name) {
        int n = 0;
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name)) n++;
        return n;
    }

    public String greet(String who) {
        return name + " greets " + who;
    }

    /** Calls the native from a Java thread of its own and waits for it. */
    public static void notifyFromThread(String text) throws InterruptedException {
        Thread t = new Thread(() -> nativeNotify(text), "probe-notifier");
        t.start();
        t.join();
    }

    /** A native that throws into Java: the exception must come back to the native caller. */
    public static String callNativeThatFails() {
        try {
            nativeFail();
            return "no exception";
        } catch (RuntimeException e) {
            return e.getMessage();
        }
    }

    private static native void nativeNotify(String text);

    private static native void nativeFail();
}
