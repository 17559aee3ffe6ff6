#pragma once
// The facade's delegate on Android: every operation is one synchronous call of a static method of
// the native SDK's Java helper class (UtilsClassName) through the Java bridge, with the exact JNI
// signature of its arguments (texts as String, numbers as int, float or double, flags as boolean,
// lists as String[]). Operations with a callback register it with the dispatcher first and pass the
// call id last. Every failure of a Java call (missing class or method, Java exception, bad result)
// is the warning "call java method:<name>:<error>" and the default result; nothing reaches the
// caller. Pause and resume go to the helper's "onApplicationPause".
//
// Main thread only. On the desktop the helper class is the simulator's Android face (installed by
// the constructor), over the embedded machine.
#include <string>

#include "PierCommerceOverSea/PierDelegate.h"
#include "PierCommerceOverSea/PierNativeArgs.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "libbase/DebugFormat.h"
#include "platform/engine/Trace.h"
#include "platform/java/JavaClass.h"

namespace Pier {

class PierAndroid : public PierDelegate {
  public:
    // The helper class's name is the native side's build setting; tests may name another class.
    explicit PierAndroid(std::string utilsClassName = DefaultUtilsClassName());
    static std::string DefaultUtilsClassName();

    const std::string LumoActivityClassName;
    const std::string LumoPlayerApplicationClassName;
    const std::string UtilsClassName;

    void InitPierSDK(PierSDKResultCallback callback) override;
    void GetAppAttribution(bool originalData, PierSDKResultCallback callback) override;
    bool IsTestServer() override;
    std::string GetCustomHost() override;
    std::string GetPierSDKConfig() override;
    void PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                   const TextList& nativeAdList) override;
    bool AdIsReady(AdType type, const std::string& adUnit) override;
    void PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                std::shared_ptr<DefaultAdListener> listener) override;
    void ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) override;
    void SetBannerVisibility(bool active) override;
    void RemoveBanner() override;
    void ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                          bool needCloseIcon) override;
    void RemoveNative(const std::string& adUnit) override;
    void ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) override;
    void ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) override;
    void ReportAdjustRevenueEvent(const std::string& eventToken, double price, const std::string& currency,
                                  const std::optional<StringMap>& values) override;
    std::string GetReportDeviceId() override;
    std::string GetDistinctId() override;
    void ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) override;
    void ReportPublicProperty(const std::optional<ObjectMap>& values) override;
    void ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) override;
    void ReportUserProfile(const std::optional<ObjectMap>& userData) override;
    void ReportUserProfileOnce(const std::optional<ObjectMap>& userData) override;
    void InitBilling() override;
    void QueryBillingProductList(const TextList& productList, PurchaseType type,
                                 PierSDKResultCallback callback) override;
    std::string LaunchBilling(const std::string& productId, PurchaseType type,
                              PierSDKResultCallback callback) override;
    void QueryPurchase(PurchaseType type, PierSDKResultCallback callback) override;
    void VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                             const std::string& productPrice, const std::string& priceCurrencyCode,
                             PurchaseType type, PierSDKResultCallback callback) override;
    void QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) override;
    void QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) override;
    void ConfirmDeliveryOrder(const std::string& orderId) override;
    void RestorePurchase(PierSDKResultCallback callback) override;
    void RequestIDFA(PierSDKResultCallback callback) override;
    void ShowApplovinMediationDebugger() override;
    void GetGameData(const std::string& key, PierSDKResultCallback callback) override;
    void SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                      PierSDKResultCallback callback) override;
    void AddImpressionDataListener(PierSDKResultCallback callback) override;
    double GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) override;
    void RestartApp() override;
    void OnApplicationPause(bool paused) override;
    void GetExperimentData(const std::string& experimentId, ExperimentType type,
                           const std::optional<ObjectMap>& audienceDict,
                           const std::optional<ObjectMap>& groupDict,
                           PierSDKResultCallback callback) override;

    // Calls the static method `javaMethodName` of the helper class; R is void, bool, double or
    // std::optional<std::string>. Logs "the params is:" with each argument's text form and ';'.
    template <class R = void, class... A>
    R JavaCall(const char* javaMethodName, const A&... args) {
        if (PierSDKLog::EnableLog()) PierSDKLog::Log("the params is:" + ParamsText(args...));
        if (Engine::Trace::isOpen())
            PierNativeArgs::TraceRequest(javaMethodName, Engine::Json::array({TraceArg(args)...}));
        try {
            if (!_lumoHelper)
                throw Java::JavaError("no helper class " + UtilsClassName +
                                      (helperError_.empty() ? "" : ": " + helperError_));
            return _lumoHelper.CallStatic<R>(javaMethodName, args...);
        } catch (const std::exception& e) {
            PierSDKLog::LogWarning(std::string("call java method:") + javaMethodName + ":" + e.what());
            return R();
        }
    }

  private:
    template <class... A>
    static std::string ParamsText(const A&... args) {
        std::string s;
        ((s += TextForm(args), s += ";"), ...);
        return s;
    }
    static std::string TextForm(const std::string& v) { return v; }
    static std::string TextForm(const std::optional<std::string>& v) { return v.value_or(""); }
    static std::string TextForm(const TextList&) { return "System.String[]"; }
    template <class T>
    static std::string TextForm(const T& v) {
        return Qor::Utils::DebugFormat::FormatValue(Qor::Utils::FormatArg(v), "");
    }
    static std::string OrEmpty(std::optional<std::string> v) { return v.value_or(""); }

    static Engine::Json TraceArg(const std::optional<std::string>& v) {
        return v ? Engine::Json(*v) : Engine::Json();
    }
    template <class T>
    static Engine::Json TraceArg(const T& v) {
        return Engine::Json(v);
    }

    Java::JavaClass _lumoHelper;
    std::string helperError_;
};

}  // namespace Pier
