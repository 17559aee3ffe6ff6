/*
 * Turns each scripted request into a line of text and, where an answer is wanted, into an id that
 * a test can reply to. Bind passes the callback to PierSDKCallback and stores the returned id
 * under the request's name; a test reads that id, passes it to Answer and runs a frame so that the
 * callback fires. Ads take the same road with a key from PlayAd and AdEvent. The request must come
 * first, since there is no id before it. Overrides with empty bodies leave no record and drop any
 * callback they receive.
 */
#pragma once
// A platform delegate of the commerce facade that a test scripts: it records every request, keeps
// the call ids and ad keys that the real dispatcher handed out, and answers only when the test
// posts a native message (Answer, AdEvent), which the engine delivers in the next frame, as from a
// device. Owned by the facade (PierSDK::SetDelegate); the test keeps a plain pointer. Main thread.
#include <map>
#include <string>
#include <vector>

#include "PierCommerceOverSea/PierDelegate.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "libbase/ObjectValue.h"
#include "platform/engine/Runtime.h"

class ScriptedDelegate : public Pier::PierDelegate {
  public:
    // Tests compare these strings exactly, so changing the wording or spacing of an entry breaks
    // them.
    std::vector<std::string> calls;                 // "Name arg arg", in order
    // Set by the test and read by AdIsReady; a unit that was not set counts as not loaded.
    std::map<std::string, bool> ready;              // "REWARD/unit" -> loaded
    // Holds the latest id per name. A second request of the same kind overwrites the first, so a
    // test that wants to answer the earlier one must copy its id beforehand.
    std::map<std::string, std::string> lastCallId;  // request name -> its call id
    std::vector<std::string> adKeys;                // every PlayAd's key, in order
    // Empty before the first ConfigBannerView and again after one that passes no rectangle.
    std::optional<Pier::AdViewRect> bannerRect;
    // Public so that a test can change the id the SDK reports.
    std::string distinctId = "distinct-9";

    // A result message for the call id: "id|code|data|msg".
    static void Answer(const std::string& callId, int code, const std::string& data,
                       const std::string& msg = "") {
        // For an id c1, code 1, data {} and no message the text is "c1|1|{}|". The bar separates
        // the fields, so data containing a bar would add another one.
        Engine::Runtime::Get().PostMessage("PierSDKCallback", "SDKCallBack",
                                           callId + "|" + std::to_string(code) + "|" + data + "|" + msg);
    }
    static void AdEvent(const std::string& adKey, const std::string& event) {
        // An ad message has two fields, the key and the event, where a result has four.
        Engine::Runtime::Get().PostMessage("PierSDKCallback", "SDKCallBack", adKey + "|" + event);
    }

    void InitPierSDK(Pier::PierSDKResultCallback cb) override { Bind("InitPierSDK", std::move(cb)); }
    void GetAppAttribution(bool originalData, Pier::PierSDKResultCallback cb) override {
        // The recorded text includes the flag, so the plain name is passed separately. Tests can
        // then look up "GetAppAttribution" whatever the flag was.
        Bind(std::string("GetAppAttribution ") + (originalData ? "true" : "false"), std::move(cb),
             "GetAppAttribution");
    }
    bool IsTestServer() override { return true; }
    std::string GetCustomHost() override { return ""; }
    std::string GetPierSDKConfig() override { return R"({"isDebug":true})"; }
    void PreLoadAd(const Pier::TextList& rv, const Pier::TextList& inter,
                   const Pier::TextList& native) override {
        calls.push_back("PreLoadAd " + Join(rv) + " " + Join(inter) + " " + Join(native));
    }
    bool AdIsReady(Pier::AdType type, const std::string& adUnit) override {
        std::string key = Engine::EnumValueName(type) + "/" + adUnit;
        calls.push_back("AdIsReady " + key);
        // Looking up an unknown key inserts it as false.
        return ready[key];
    }
    void PlayAd(Pier::AdType adType, const std::string& adUnit, const std::string& sceneName,
                std::shared_ptr<Pier::DefaultAdListener> listener) override {
        // Readiness is not checked here; a test can play a unit that was never marked as loaded.
        // Each play binds the listener and stores the key that AdEvent needs to drive it.
        std::string key =
            Pier::PierSDKCallback::Instance()->BindAdCallBack(listener, Engine::EnumValueName(adType));
        adKeys.push_back(key);
        calls.push_back("PlayAd " + Engine::EnumValueName(adType) + " " + adUnit + " [" + sceneName + "]");
    }
    void ConfigBannerView(std::optional<Pier::AdViewRect> rect, bool referenceScreen) override {
        // The rectangle itself is kept for tests to inspect, as the recorded text says just
        // whether there was one.
        bannerRect = rect;
        calls.push_back(std::string("ConfigBannerView ") + (rect ? "rect" : "none") +
                        (referenceScreen ? " screen" : ""));
    }
    void SetBannerVisibility(bool active) override {
        calls.push_back(std::string("SetBannerVisibility ") + (active ? "true" : "false"));
    }
    void RemoveBanner() override { calls.push_back("RemoveBanner"); }
    void ConfigNativeView(const std::string&, std::optional<Pier::AdViewRect>, bool) override {}
    void RemoveNative(const std::string&) override {}
    void ReportAFEvent(const std::string&, const std::optional<Pier::ObjectMap>&) override {}
    void ReportAdjustEvent(const std::string& token, const std::optional<Pier::StringMap>& v) override {
        // An absent map and an empty map both print as 0.
        calls.push_back("ReportAdjustEvent " + token + " " + std::to_string(v ? v->size() : 0));
    }
    void ReportAdjustRevenueEvent(const std::string& token, double price, const std::string& currency,
                                  const std::optional<Pier::StringMap>&) override {
        // std::to_string writes six decimals, so 1.99 is recorded as 1.990000. The value map is
        // left out of the record.
        calls.push_back("ReportAdjustRevenueEvent " + token + " " + std::to_string(price) + " " + currency);
    }
    std::string GetReportDeviceId() override { return "device-9"; }
    std::string GetDistinctId() override { return distinctId; }
    void ReportEvent(const std::string& name, const std::optional<Pier::ObjectMap>& values) override {
        // Here an absent map prints null, which keeps it distinct from an empty one, printed as
        // {}.
        calls.push_back("ReportEvent " + name + " " +
                        (values ? Qor::SDK::ObjectValue::MapToJson(*values).dump() : "null"));
    }
    void ReportPublicProperty(const std::optional<Pier::ObjectMap>&) override {}
    void ReportDynamicPublicProperty(const std::optional<Pier::ObjectMap>&) override {}
    void ReportUserProfile(const std::optional<Pier::ObjectMap>& d) override {
        calls.push_back("ReportUserProfile " + std::to_string(d ? d->size() : 0));
    }
    void ReportUserProfileOnce(const std::optional<Pier::ObjectMap>& d) override {
        calls.push_back("ReportUserProfileOnce " + std::to_string(d ? d->size() : 0));
    }
    void InitBilling() override {}
    // The billing requests from here on do not keep their callbacks, so a test cannot answer them
    // through lastCallId.
    void QueryBillingProductList(const Pier::TextList&, Pier::PurchaseType,
                                 Pier::PierSDKResultCallback) override {}
    std::string LaunchBilling(const std::string&, Pier::PurchaseType, Pier::PierSDKResultCallback) override {
        return "";
    }
    void QueryPurchase(Pier::PurchaseType, Pier::PierSDKResultCallback) override {}
    void VerifyPurchaseOrder(const std::string&, const std::string&, const std::string&, const std::string&,
                             Pier::PurchaseType, Pier::PierSDKResultCallback) override {}
    void QueryHistoryPurchased(Pier::PurchaseType, Pier::PierSDKResultCallback) override {}
    void QueryUnConfirmDeliveryOrder(Pier::PierSDKResultCallback) override {}
    void ConfirmDeliveryOrder(const std::string&) override {}
    void RestorePurchase(Pier::PierSDKResultCallback) override {}
    void RequestIDFA(Pier::PierSDKResultCallback) override {}
    void ShowApplovinMediationDebugger() override {}
    void GetGameData(const std::string& key, Pier::PierSDKResultCallback cb) override {
        // The brackets make stray spaces in the key visible, which is how tests see that it was
        // trimmed.
        Bind("GetGameData [" + key + "]", std::move(cb), "GetGameData");
    }
    void SaveGameData(const std::string& key, const std::optional<Pier::ObjectMap>& data,
                      Pier::PierSDKResultCallback cb) override {
        Bind("SaveGameData [" + key + "] " + Qor::SDK::ObjectValue::MapToJson(*data).dump(), std::move(cb),
             "SaveGameData");
    }
    void AddImpressionDataListener(Pier::PierSDKResultCallback cb) override {
        // The test may answer this id repeatedly, once per impression.
        Bind("AddImpressionDataListener", std::move(cb));
    }
    double GetMaxLoadAdEcpm(Pier::AdType type, const std::string& adUnit) override {
        calls.push_back("GetMaxLoadAdEcpm " + Engine::EnumValueName(type) + " " + adUnit);
        return 3.5;
    }
    void RestartApp() override { calls.push_back("RestartApp"); }
    void GetExperimentData(const std::string& id, Pier::ExperimentType type,
                           const std::optional<Pier::ObjectMap>& a, const std::optional<Pier::ObjectMap>& g,
                           Pier::PierSDKResultCallback cb) override {
        // The maps are recorded by size, not by content.
        Bind("GetExperimentData " + id + " " + Engine::EnumValueName(type) + " " +
                 std::to_string(a ? a->size() : -1) + " " + std::to_string(g ? g->size() : -1),
             std::move(cb), "GetExperimentData");
    }

  private:
    // The call is recorded before the callback is bound. When name is empty the whole call text is
    // the lookup key, which suits requests without arguments, such as InitPierSDK; the others pass
    // a name so that the key does not change with their arguments.
    void Bind(const std::string& call, Pier::PierSDKResultCallback cb, std::string name = {}) {
        calls.push_back(call);
        lastCallId[name.empty() ? call : name] =
            Pier::PierSDKCallback::Instance()->BindCallBack(std::move(cb));
    }
    static std::string Join(const Pier::TextList& list) {
        std::string out = "[";
        // The comma goes before each item but the first: two units give [rv1,rv2], and an empty
        // list gives [].
        for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
        return out + "]";
    }
};
