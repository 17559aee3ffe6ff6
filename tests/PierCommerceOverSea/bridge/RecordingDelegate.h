/*
 * Stands in for the platform side so a test can check what a caller asked for without a real SDK.
 * Each override appends one line of text to a shared list in the order the calls arrive, and those
 * that take a result callback also store it unanswered, so nothing comes back until the test
 * invokes it. Synchronous operations return at once, two of them from strings the test may change
 * and the others from fixed values. The lists have no lock, so use an object from one thread at a
 * time.
 */
#pragma once
// A platform delegate that records each call (operation and arguments as text) and answers the
// synchronous operations from fields the test sets. Callbacks are kept so a test can answer them.
#include <string>
#include <vector>

#include "PierCommerceOverSea/PierDelegate.h"
#include "libbase/ObjectValue.h"

class RecordingDelegate : public Pier::PierDelegate {
  public:
    // One entry per operation called, with its name first and the arguments after it, separated by
    // spaces. Tests compare this exact text, so a change in spacing or argument order breaks
    // expectations written against it.
    std::vector<std::string> calls;
    // Indexes here don't line up with those of the call list, because operations without a
    // callback add no entry: after IsTestServer and then InitPierSDK, the callback is at 0 and its
    // call at 1. Take a callback out of the vector before invoking it if it may start another
    // request, since a push_back can move the storage under it.
    std::vector<Pier::PierSDKResultCallback> callbacks;
    // Read on each GetPierSDKConfig call, so a test can change it at any point and the next call
    // sees the new text.
    std::string config = "{}";
    std::string launchText = "order-1";

    // An absent map becomes the text null instead of being dereferenced. The two overloads differ
    // in the optional's type, so a bare std::nullopt would be ambiguous and callers pass a typed
    // optional.
    static std::string Map(const std::optional<Pier::ObjectMap>& m) {
        return m ? Qor::SDK::ObjectValue::MapToJson(*m).dump() : "null";
    }
    static std::string Map(const std::optional<Pier::StringMap>& m) {
        return m ? Qor::SDK::ObjectValue::StringMapToJson(*m).dump() : "null";
    }
    static std::string List(const Pier::TextList& l) {
        std::string out = "[";
        // The length test is true once something follows the opening bracket, so the first item
        // gets no leading comma: u1 and u2 give [u1,u2], and an empty list gives [].
        for (auto& s : l) out += (out.size() > 1 ? "," : "") + s;
        return out + "]";
    }
    void Keep(Pier::PierSDKResultCallback cb) { callbacks.push_back(std::move(cb)); }

    void InitPierSDK(Pier::PierSDKResultCallback cb) override {
        calls.push_back("InitPierSDK");
        Keep(std::move(cb));
    }
    void GetAppAttribution(bool o, Pier::PierSDKResultCallback cb) override {
        calls.push_back("GetAppAttribution " + std::to_string(o));
        Keep(std::move(cb));
    }
    bool IsTestServer() override {
        calls.push_back("IsTestServer");
        return true;
    }
    std::string GetCustomHost() override {
        calls.push_back("GetCustomHost");
        return "host";
    }
    std::string GetPierSDKConfig() override {
        calls.push_back("GetPierSDKConfig");
        return config;
    }
    void PreLoadAd(const Pier::TextList& r, const Pier::TextList& i, const Pier::TextList& n) override {
        calls.push_back("PreLoadAd " + List(r) + " " + List(i) + " " + List(n));
    }
    bool AdIsReady(Pier::AdType t, const std::string& u) override {
        // Ad types are logged as the enumerator's number, so expectations must use the number and
        // not the name.
        calls.push_back("AdIsReady " + std::to_string(static_cast<int>(t)) + " " + u);
        return true;
    }
    // The listener is neither logged nor kept, so a test can't raise ad events through this class.
    void PlayAd(Pier::AdType t, const std::string& u, const std::string& s,
                std::shared_ptr<Pier::DefaultAdListener>) override {
        calls.push_back("PlayAd " + std::to_string(static_cast<int>(t)) + " " + u + " " + s);
    }
    void ConfigBannerView(std::optional<Pier::AdViewRect> r, bool ref) override {
        // The text starts as a std::string because adding two character pointers wouldn't compile.
        // Only the presence of the rectangle is logged, not its coordinates.
        calls.push_back(std::string("ConfigBannerView ") + (r ? "rect" : "null") + " " + std::to_string(ref));
    }
    void SetBannerVisibility(bool a) override { calls.push_back("SetBannerVisibility " + std::to_string(a)); }
    void RemoveBanner() override { calls.push_back("RemoveBanner"); }
    void ConfigNativeView(const std::string& u, std::optional<Pier::AdViewRect> r, bool c) override {
        calls.push_back("ConfigNativeView " + u + (r ? " rect " : " null ") + std::to_string(c));
    }
    void RemoveNative(const std::string& u) override { calls.push_back("RemoveNative " + u); }
    void ReportAFEvent(const std::string& e, const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportAFEvent " + e + " " + Map(v));
    }
    void ReportAdjustEvent(const std::string& e, const std::optional<Pier::StringMap>& v) override {
        calls.push_back("ReportAdjustEvent " + e + " " + Map(v));
    }
    void ReportAdjustRevenueEvent(const std::string& e, double p, const std::string& c,
                                  const std::optional<Pier::StringMap>& v) override {
        // std::to_string writes a double with six decimals, so a price of 0.99 is recorded as
        // 0.990000.
        calls.push_back("ReportAdjustRevenueEvent " + e + " " + std::to_string(p) + " " + c + " " + Map(v));
    }
    std::string GetReportDeviceId() override {
        calls.push_back("GetReportDeviceId");
        return "dev";
    }
    std::string GetDistinctId() override {
        calls.push_back("GetDistinctId");
        return "dist";
    }
    void ReportEvent(const std::string& e, const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportEvent " + e + " " + Map(v));
    }
    void ReportPublicProperty(const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportPublicProperty " + Map(v));
    }
    void ReportDynamicPublicProperty(const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportDynamicPublicProperty " + Map(v));
    }
    void ReportUserProfile(const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportUserProfile " + Map(v));
    }
    void ReportUserProfileOnce(const std::optional<Pier::ObjectMap>& v) override {
        calls.push_back("ReportUserProfileOnce " + Map(v));
    }
    void InitBilling() override { calls.push_back("InitBilling"); }
    void QueryBillingProductList(const Pier::TextList& l, Pier::PurchaseType t,
                                 Pier::PierSDKResultCallback cb) override {
        calls.push_back("QueryBillingProductList " + List(l) + " " + std::to_string(static_cast<int>(t)));
        Keep(std::move(cb));
    }
    std::string LaunchBilling(const std::string& p, Pier::PurchaseType t,
                              Pier::PierSDKResultCallback cb) override {
        calls.push_back("LaunchBilling " + p + " " + std::to_string(static_cast<int>(t)));
        Keep(std::move(cb));
        // The order text is returned at once while the callback waits in the vector, so a test can
        // check both paths separately.
        return launchText;
    }
    void QueryPurchase(Pier::PurchaseType t, Pier::PierSDKResultCallback cb) override {
        calls.push_back("QueryPurchase " + std::to_string(static_cast<int>(t)));
        Keep(std::move(cb));
    }
    void VerifyPurchaseOrder(const std::string& p, const std::string& tr, const std::string& pr,
                             const std::string& c, Pier::PurchaseType t,
                             Pier::PierSDKResultCallback cb) override {
        calls.push_back("VerifyPurchaseOrder " + p + " " + tr + " " + pr + " " + c + " " +
                        std::to_string(static_cast<int>(t)));
        Keep(std::move(cb));
    }
    void QueryHistoryPurchased(Pier::PurchaseType t, Pier::PierSDKResultCallback cb) override {
        calls.push_back("QueryHistoryPurchased " + std::to_string(static_cast<int>(t)));
        Keep(std::move(cb));
    }
    void QueryUnConfirmDeliveryOrder(Pier::PierSDKResultCallback cb) override {
        calls.push_back("QueryUnConfirmDeliveryOrder");
        Keep(std::move(cb));
    }
    void ConfirmDeliveryOrder(const std::string& o) override { calls.push_back("ConfirmDeliveryOrder " + o); }
    void RestorePurchase(Pier::PierSDKResultCallback cb) override {
        calls.push_back("RestorePurchase");
        Keep(std::move(cb));
    }
    void RequestIDFA(Pier::PierSDKResultCallback cb) override {
        calls.push_back("RequestIDFA");
        Keep(std::move(cb));
    }
    void ShowApplovinMediationDebugger() override { calls.push_back("ShowApplovinMediationDebugger"); }
    void GetGameData(const std::string& k, Pier::PierSDKResultCallback cb) override {
        calls.push_back("GetGameData " + k);
        Keep(std::move(cb));
    }
    void SaveGameData(const std::string& k, const std::optional<Pier::ObjectMap>& d,
                      Pier::PierSDKResultCallback cb) override {
        calls.push_back("SaveGameData " + k + " " + Map(d));
        Keep(std::move(cb));
    }
    void AddImpressionDataListener(Pier::PierSDKResultCallback cb) override {
        calls.push_back("AddImpressionDataListener");
        Keep(std::move(cb));
    }
    double GetMaxLoadAdEcpm(Pier::AdType t, const std::string& u) override {
        calls.push_back("GetMaxLoadAdEcpm " + std::to_string(static_cast<int>(t)) + " " + u);
        return 2.5;
    }
    void RestartApp() override { calls.push_back("RestartApp"); }
    void OnApplicationPause(bool paused) override {
        // The pause flag is spelled true or false here, unlike the other flags, which
        // std::to_string writes as 1 or 0.
        calls.push_back(std::string("OnApplicationPause ") + (paused ? "true" : "false"));
    }
    void GetExperimentData(const std::string& id, Pier::ExperimentType t,
                           const std::optional<Pier::ObjectMap>& a, const std::optional<Pier::ObjectMap>& g,
                           Pier::PierSDKResultCallback cb) override {
        // The two maps are logged in parameter order, each as null when absent, so a swap between
        // them shows in the text.
        calls.push_back("GetExperimentData " + id + " " + std::to_string(static_cast<int>(t)) + " " + Map(a) +
                        " " + Map(g));
        Keep(std::move(cb));
    }
};
