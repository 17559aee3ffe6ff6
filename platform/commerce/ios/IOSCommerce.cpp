/*
 * Forwards the native SDK's C functions to the simulator core that the desktop face owns. A call
 * first goes to the optional observer as a list of texts, then its C strings become std::string
 * and the core is called, so the observer has seen a call before the core acts on it. Answers
 * known at once are returned, texts as malloc copies; later ones are the core's business and are
 * tied to the call by callIdentifier. The only state kept here is the observer, which starts empty
 * and may be set or removed between calls.
 */
#include "platform/commerce/ios/IOSCommerce.h"

#include <cstdlib>
#include <cstring>

#include "platform/commerce/DesktopCommerce.h"
#include "platform/commerce/ios/PierIOSNative.h"
#include "platform/engine/Record.h"

namespace Commerce {
namespace {

// The function-local static is built on first use, so an observer can be set even while other
// files' static objects are still being initialized.
IOSCommerce::CallObserver& Observer() {
    static IOSCommerce::CallObserver o;
    return o;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text here. The
// core and the observer therefore cannot tell a null argument from "".
std::string T(const char* s) {
    return s ? std::string(s) : std::string();
}
// Gives the observer "true" or "false"; std::to_string would turn a bool into "1" or "0".
std::string B(bool b) {
    return b ? "true" : "false";
}
// Asked for on each call instead of being kept, so no reference stored here can outlive a core
// that the desktop face shuts down.
SimulatorCore& Core() {
    return DesktopCommerce::Core();
}

}  // namespace

// There is one observer at a time: a new one replaces the old one and is not chained to it.
void IOSCommerce::SetCallObserver(CallObserver observer) {
    Observer() = std::move(observer);
}

// The C functions ask this before they build the argument list, so without an observer none of
// those text copies are made.
bool IOSCommerce::Observing() {
    return static_cast<bool>(Observer());
}

// Tests the observer again because calling an empty std::function throws std::bad_function_call; a
// caller that skipped Observing() is then still fine.
void IOSCommerce::Observe(const char* function, std::vector<std::string> args) {
    if (Observer()) Observer()(function, args);
}

// Pieces are neither trimmed nor dropped: "a,,b" gives "a", "" and "b", and "a, b" keeps the space
// before b.
std::vector<std::string> IOSCommerce::SplitList(const char* joined) {
    std::vector<std::string> out;
    std::string s = T(joined);
    // Without this return the loop would push one empty piece for an empty text, and the core
    // would get a list holding one nameless entry instead of no entries.
    if (s.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        // The second argument of substr is a length, hence comma - start. For "a1,b2" the first
        // pass has start 0 and comma 2 and takes "a1"; the second has start 3 and no comma, and
        // takes the rest, "b2".
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        // After a trailing comma start equals s.size(), which substr still accepts, so "a," ends
        // with an empty second piece.
        start = comma + 1;
    }
    return out;
}

// Must use malloc, since the C caller releases the text with free(). An empty text still gives a
// valid one-byte allocation; null is returned only when malloc fails.
char* IOSCommerce::CopyText(const std::string& text) {
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    // The extra byte is the terminating NUL that c_str() guarantees, so "abc" takes four bytes.
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

}  // namespace Commerce

using Commerce::IOSCommerce;

extern "C" {

void initPierSDK(const char* callIdentifier) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("initPierSDK", {Commerce::T(callIdentifier)});
    Commerce::Core().InitSdk(Commerce::T(callIdentifier));
}

void getAppAttribution(bool originData, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("getAppAttribution", {Commerce::B(originData), Commerce::T(callIdentifier)});
    Commerce::Core().GetAppAttribution(originData, Commerce::T(callIdentifier));
}

bool isTestServer(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("isTestServer", {});
    return Commerce::Core().IsTestServer();
}

// The copy is the caller's own, so it stays valid whatever the core does with its text afterwards.
// An empty host arrives as "", not as null.
char* getCustomHost(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("getCustomHost", {});
    return IOSCommerce::CopyText(Commerce::Core().GetCustomHost());
}

char* getPierSDKConfig(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("getPierSDKConfig", {});
    return IOSCommerce::CopyText(Commerce::Core().GetSdkConfig());
}

// The observer gets the three joined texts as they were sent, while the core gets them split. The
// order rewarded, interstitial, native must stay the same in both calls, because all three have
// the same type and a swap would still compile.
void preLoadAd(const char* rewardAdUnits, const char* interstitialAdUnits, const char* nativeAdUnits) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("preLoadAd", {Commerce::T(rewardAdUnits), Commerce::T(interstitialAdUnits),
                                           Commerce::T(nativeAdUnits)});
    Commerce::Core().PreLoadAd(IOSCommerce::SplitList(rewardAdUnits),
                               IOSCommerce::SplitList(interstitialAdUnits),
                               IOSCommerce::SplitList(nativeAdUnits));
}

// adType is passed on as a plain number without a range check here, so the core has to deal with
// values it does not know.
bool adIsReady(int32_t adType, const char* adUnit) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("adIsReady", {std::to_string(adType), Commerce::T(adUnit)});
    return Commerce::Core().AdIsReady(adType, Commerce::T(adUnit));
}

void playAd(int32_t adType, const char* adUnit, const char* sceneName, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("playAd", {std::to_string(adType), Commerce::T(adUnit), Commerce::T(sceneName),
                                        Commerce::T(callIdentifier)});
    Commerce::Core().PlayAd(adType, Commerce::T(adUnit), Commerce::T(sceneName), Commerce::T(callIdentifier));
}

void configBannerView(float posY) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("configBannerView", {Engine::Json(posY).dump()});
    Commerce::Core().ConfigBannerView(posY);
}

void setBannerVisibility(bool active) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("setBannerVisibility", {Commerce::B(active)});
    Commerce::Core().SetBannerVisibility(active);
}

void removeBanner(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("removeBanner", {});
    Commerce::Core().RemoveBanner();
}

void configNativeView(const char* adUnit, float posY, int32_t height, bool needCloseIcon) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("configNativeView", {Commerce::T(adUnit), Engine::Json(posY).dump(),
                                                  std::to_string(height), Commerce::B(needCloseIcon)});
    Commerce::Core().ConfigNativeView(Commerce::T(adUnit), posY, height, needCloseIcon);
}

// Unlike the banner, which is removed without a name, a native ad is addressed by its ad unit, the
// same text that was given to configNativeView.
void removeNativeAd(const char* adUnit) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("removeNativeAd", {Commerce::T(adUnit)});
    Commerce::Core().RemoveNative(Commerce::T(adUnit));
}

// The report functions all end in the core's Report, told apart by its first argument. The values
// text is passed on unparsed, so malformed JSON is not noticed here.
void reportAFEvent(const char* eventName, const char* values) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("reportAFEvent", {Commerce::T(eventName), Commerce::T(values)});
    Commerce::Core().Report("afEvent", Commerce::T(eventName), Commerce::T(values));
}

char* getReportDeviceId(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("getReportDeviceId", {});
    return IOSCommerce::CopyText(Commerce::Core().GetReportDeviceId());
}

char* getDistinctId(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("getDistinctId", {});
    return IOSCommerce::CopyText(Commerce::Core().GetDistinctId());
}

void reportEvent(const char* eventName, const char* values) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("reportEvent", {Commerce::T(eventName), Commerce::T(values)});
    Commerce::Core().Report("event", Commerce::T(eventName), Commerce::T(values));
}

// A profile has no event name, so the name argument of Report is left empty.
void reportUserProfile(const char* userData) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("reportUserProfile", {Commerce::T(userData)});
    Commerce::Core().Report("userProfile", "", Commerce::T(userData));
}

// Differs from reportUserProfile only in the kind passed to Report; nothing here remembers whether
// a property was reported before.
void reportUserProfileOnce(const char* userData) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("reportUserProfileOnce", {Commerce::T(userData)});
    Commerce::Core().Report("userProfileOnce", "", Commerce::T(userData));
}

void reportPublicProperty(const char* values) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("reportPublicProperty", {Commerce::T(values)});
    Commerce::Core().Report("publicProperty", "", Commerce::T(values));
}

void reportDynamicPublicProperty(const char* values) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("reportDynamicPublicProperty", {Commerce::T(values)});
    Commerce::Core().Report("dynamicPublicProperty", "", Commerce::T(values));
}

void initBilling(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("initBilling", {});
    Commerce::Core().InitBilling();
}

// A null or empty product list reaches the core as an empty list, and the request is still made.
void queryBillingProductList(const char* ProductIdList, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("queryBillingProductList",
                             {Commerce::T(ProductIdList), Commerce::T(callIdentifier)});
    Commerce::Core().QueryBillingProductList(IOSCommerce::SplitList(ProductIdList),
                                             Commerce::T(callIdentifier));
}

// Answers in two ways: the text returned here, which the caller frees, and whatever the core later
// sends for callIdentifier.
char* launchBilling(const char* productId, int32_t type, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("launchBilling",
                             {Commerce::T(productId), std::to_string(type), Commerce::T(callIdentifier)});
    return IOSCommerce::CopyText(
        Commerce::Core().LaunchBilling(Commerce::T(productId), type, Commerce::T(callIdentifier)));
}

// The C function has no parameter for the core's first argument, so a fixed 0 is passed. The
// observer sees only what the caller sent.
void queryPurchase(const char* callIdentifier) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("queryPurchase", {Commerce::T(callIdentifier)});
    Commerce::Core().QueryPurchases(0, Commerce::T(callIdentifier));
}

// Price, currency and type go to the observer only; the core is given the product, the transaction
// and the call identifier.
void verifyPurchaseOrder(const char* productId, const char* transactionId, const char* productPrice,
                         const char* priceCurrencyCode, int32_t type, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe(
            "verifyPurchaseOrder",
            {Commerce::T(productId), Commerce::T(transactionId), Commerce::T(productPrice),
             Commerce::T(priceCurrencyCode), std::to_string(type), Commerce::T(callIdentifier)});
    Commerce::Core().VerifyPurchase(Commerce::T(productId), Commerce::T(transactionId),
                                    Commerce::T(callIdentifier));
}

void queryHistoryPurchased(const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("queryHistoryPurchased", {Commerce::T(callIdentifier)});
    Commerce::Core().QueryHistoryPurchased(0, Commerce::T(callIdentifier));
}

void restoreCompletedOrder(const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("restoreCompletedOrder", {Commerce::T(callIdentifier)});
    Commerce::Core().RestorePurchase(Commerce::T(callIdentifier));
}

void showApplovinMediationDebugger(void) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("showApplovinMediationDebugger", {});
    Commerce::Core().ShowMediationDebugger();
}

void getGameData(const char* key, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("getGameData", {Commerce::T(key), Commerce::T(callIdentifier)});
    Commerce::Core().GetGameData(Commerce::T(key), Commerce::T(callIdentifier));
}

// The data is opaque text at this point. Null data becomes "", so it is passed on as a save of an
// empty text.
void saveGameData(const char* key, const char* data, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("saveGameData",
                             {Commerce::T(key), Commerce::T(data), Commerce::T(callIdentifier)});
    Commerce::Core().SaveGameData(Commerce::T(key), Commerce::T(data), Commerce::T(callIdentifier));
}

void addAdImpressionData(const char* callIdentifier) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("addAdImpressionData", {Commerce::T(callIdentifier)});
    Commerce::Core().AddImpressionDataListener(Commerce::T(callIdentifier));
}

void queryUnDeliveryOrder(const char* callIdentifier) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("queryUnDeliveryOrder", {Commerce::T(callIdentifier)});
    Commerce::Core().QueryUnConfirmDeliveryOrder(Commerce::T(callIdentifier));
}

// Has neither a call identifier nor a return value, so the caller is not told here whether the
// order id was known.
void confirmDeliveryOrder(const char* orderId) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("confirmDeliveryOrder", {Commerce::T(orderId)});
    Commerce::Core().ConfirmDeliveryOrder(Commerce::T(orderId));
}

// Both dictionaries are handed over as the texts they arrived in; any parsing is left to the core.
void getExperimentData(const char* experimentId, int32_t type, const char* audienceDict,
                       const char* groupDict, const char* callIdentifier) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("getExperimentData",
                             {Commerce::T(experimentId), std::to_string(type), Commerce::T(audienceDict),
                              Commerce::T(groupDict), Commerce::T(callIdentifier)});
    Commerce::Core().GetExperimentData(Commerce::T(experimentId), type, Commerce::T(audienceDict),
                                       Commerce::T(groupDict), Commerce::T(callIdentifier));
}

void reportAdjustEvent(const char* eventToken, const char* values) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("reportAdjustEvent", {Commerce::T(eventToken), Commerce::T(values)});
    Commerce::Core().Report("adjustEvent", Commerce::T(eventToken), Commerce::T(values));
}

// Report has room for a name and one text only, so price and currency travel inside that text
// together with the caller's values.
void reportAdjustRevenueEvent(const char* eventToken, double price, const char* currency,
                              const char* values) {
    if (IOSCommerce::Observing())
        IOSCommerce::Observe("reportAdjustRevenueEvent", {Commerce::T(eventToken), Engine::Json(price).dump(),
                                                          Commerce::T(currency), Commerce::T(values)});
    // The caller's values are stored as a string, not as a nested object. With values {"a":1} the
    // member "values" holds that text escaped, and a reader has to parse it a second time.
    Engine::Json all = {
        {"price", price}, {"currency", Commerce::T(currency)}, {"values", Commerce::T(values)}};
    Commerce::Core().Report("adjustRevenueEvent", Commerce::T(eventToken), all.dump());
}

void requestIDFA(const char* callIdentifier) {
    if (IOSCommerce::Observing()) IOSCommerce::Observe("requestIDFA", {Commerce::T(callIdentifier)});
    Commerce::Core().RequestIdfa(Commerce::T(callIdentifier));
}

}  // extern "C"
