package com.vantor.commerce;

import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * Android face of the commerce SDK simulator: the helper class with the static methods that the
 * game's bridge calls. Each request goes, with its arguments as they arrived, to the simulator core on
 * the native side; the core answers later through {@link #deliver}, and the answers reach the engine's
 * send-message from a Java thread of this class, as a device SDK answers from its own threads.
 */
public final class PierUtils {
    /** Sees every request before the core does (tests check what the bridge sent). */
    public interface RequestListener {
        void onRequest(String method, Object[] args);
    }

    private static volatile RequestListener listener;
    private static final ExecutorService answers = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "pier-answers");
        t.setDaemon(true);
        return t;
    });

    private PierUtils() {}

    public static void setRequestListener(RequestListener l) {
        listener = l;
    }

    private static Object request(String method, Object... args) {
        RequestListener l = listener;
        if (l != null) l.onRequest(method, args);
        return nativeRequest(method, args);
    }

    private static boolean asBoolean(Object o) {
        return o instanceof Boolean && (Boolean) o;
    }

    private static double asDouble(Object o) {
        return o instanceof Number ? ((Number) o).doubleValue() : 0;
    }

    private static String asText(Object o) {
        return o instanceof String ? (String) o : null;
    }

    /** Native side: hands one answer (object, method, text) to the engine's send-message. */
    public static void deliver(String objectName, String methodName, String text) {
        answers.execute(() -> nativeSendMessage(objectName, methodName, text));
    }

    /** Blocks until every answer handed to {@link #deliver} so far has reached the engine. */
    public static void flushAnswers() throws Exception {
        answers.submit(() -> {}).get();
    }

    private static native Object nativeRequest(String method, Object[] args);

    private static native void nativeSendMessage(String objectName, String methodName, String text);

    public static void initPierSDK(String callId) { request("initPierSDK", callId); }

    public static void getAppAttribution(boolean originalData, String callId) { request("getAppAttribution", originalData, callId); }

    public static boolean isTestServer() { return asBoolean(request("isTestServer")); }

    public static String getCustomHost() { return asText(request("getCustomHost")); }

    public static String getPierSDKConfig() { return asText(request("getPierSDKConfig")); }

    public static void preLoadAd(String[] rewardAdUnits, String[] interstitialAdUnits, String[] nativeAdUnits) {
        request("preLoadAd", rewardAdUnits, interstitialAdUnits, nativeAdUnits);
    }

    public static boolean adIsReady(int adType, String adUnit) { return asBoolean(request("adIsReady", adType, adUnit)); }

    public static void playAd(int adType, String adUnit, String sceneName, String adKey) { request("playAd", adType, adUnit, sceneName, adKey); }

    public static void configBannerView(float posY) { request("configBannerView", posY); }

    public static void setBannerVisibility(boolean active) { request("setBannerVisibility", active); }

    public static void removeBanner() { request("removeBanner"); }

    public static void configNativeView(String adUnit, float posY, int height, boolean needCloseIcon) {
        request("configNativeView", adUnit, posY, height, needCloseIcon);
    }

    public static void removeNative(String adUnit) { request("removeNative", adUnit); }

    public static void reportAFEvent(String eventName, String values) { request("reportAFEvent", eventName, values); }

    public static void reportAdjustEvent(String eventToken, String values) { request("reportAdjustEvent", eventToken, values); }

    public static void reportAdjustRevenueEvent(String eventToken, double price, String currency, String values) {
        request("reportAdjustRevenueEvent", eventToken, price, currency, values);
    }

    public static String getReportDeviceId() { return asText(request("getReportDeviceId")); }

    public static String getDistinctId() { return asText(request("getDistinctId")); }

    public static void reportEvent(String eventName, String values) { request("reportEvent", eventName, values); }

    public static void reportPublicProperty(String values) { request("reportPublicProperty", values); }

    public static void reportDynamicPublicProperty(String values) { request("reportDynamicPublicProperty", values); }

    public static void reportUserProfile(String userData) { request("reportUserProfile", userData); }

    public static void reportUserProfileOnce(String userData) { request("reportUserProfileOnce", userData); }

    public static void initBilling() { request("initBilling"); }

    public static void queryBillingProductList(String[] productIds, int type, String callId) {
        request("queryBillingProductList", productIds, type, callId);
    }

    public static String launchBilling(String productId, int type, String callId) {
        return asText(request("launchBilling", productId, type, callId));
    }

    public static void queryPurchases(int type, String callId) { request("queryPurchases", type, callId); }

    public static void cpVerifyPurchaseToken(String productId, String transactionId, int type, String callId) {
        request("cpVerifyPurchaseToken", productId, transactionId, type, callId);
    }

    public static void queryHistoryProductId(int type, String callId) { request("queryHistoryProductId", type, callId); }

    public static void queryUnConfirmDeliveryOrder(String callId) { request("queryUnConfirmDeliveryOrder", callId); }

    public static void confirmDeliveryOrder(String orderId) { request("confirmDeliveryOrder", orderId); }

    public static void showApplovinMediationDebugger() { request("showApplovinMediationDebugger"); }

    public static void getRestoreData(String key, String callId) { request("getRestoreData", key, callId); }

    public static void saveRestoreData(String key, String data, String callId) { request("saveRestoreData", key, data, callId); }

    public static void addImpressionDataListener(String callId) { request("addImpressionDataListener", callId); }

    public static double getLoadMaxAdEcpm(int adType, String adUnit) { return asDouble(request("getLoadMaxAdEcpm", adType, adUnit)); }

    public static void restartApp() { request("restartApp"); }

    public static void getABResult(String experimentId, int type, String audienceDict, String groupDict, String callId) {
        request("getABResult", experimentId, type, audienceDict, groupDict, callId);
    }

    public static void onApplicationPause(boolean paused) { request("onApplicationPause", paused); }
}
