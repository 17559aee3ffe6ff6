package com.vantor.commercetest;

import com.vantor.commerce.PierUtils;
import java.util.ArrayList;
import java.util.List;

/** Records every request the bridge makes of the helper class, with the Java kinds of its arguments. */
public final class Recorder implements PierUtils.RequestListener {
    private static final List<String> calls = new ArrayList<>();

    public static void install() {
        PierUtils.setRequestListener(new Recorder());
    }

    /** The calls recorded since the last take, oldest first. */
    public static synchronized String[] take() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    @Override
    public void onRequest(String method, Object[] args) {
        StringBuilder b = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) b.append(',');
            Object a = args[i];
            if (a == null) b.append("null");
            else if (a instanceof String) b.append("s:").append(a);
            else if (a instanceof Integer) b.append("i:").append(a);
            else if (a instanceof Boolean) b.append("z:").append(a);
            else if (a instanceof Float) b.append("f:").append(a);
            else if (a instanceof Double) b.append("d:").append(a);
            else if (a instanceof String[]) b.append('[').append(String.join("|", (String[]) a)).append(']');
            else b.append("?:").append(a);
        }
        b.append(')');
        synchronized (Recorder.class) {
            calls.add(b.toString());
        }
    }
}
