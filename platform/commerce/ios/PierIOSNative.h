#pragma once
// The native commerce SDK's functions on iOS, as the iOS delegate calls them. On a device the SDK
// links them in; on the desktop and in tests the simulator's iOS face (IOSCommerce.cpp) does.
// Texts are NUL-terminated UTF-8 and belong to the caller; a returned text is allocated with malloc
// and the caller frees it with free() (a null pointer stands for no text). Main thread.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void initPierSDK(const char* callIdentifier);
void getAppAttribution(bool originData, const char* callIdentifier);
bool isTestServer(void);
char* getCustomHost(void);
char* getPierSDKConfig(void);
void preLoadAd(const char* rewardAdUnits, const char* interstitialAdUnits, const char* nativeAdUnits);
bool adIsReady(int32_t adType, const char* adUnit);
void playAd(int32_t adType, const char* adUnit, const char* sceneName, const char* callIdentifier);
void configBannerView(float posY);
void setBannerVisibility(bool active);
void removeBanner(void);
void configNativeView(const char* adUnit, float posY, int32_t height, bool needCloseIcon);
void removeNativeAd(const char* adUnit);
void reportAFEvent(const char* eventName, const char* values);
char* getReportDeviceId(void);
char* getDistinctId(void);
void reportEvent(const char* eventName, const char* values);
void reportUserProfile(const char* userData);
void reportUserProfileOnce(const char* userData);
void reportPublicProperty(const char* values);
void reportDynamicPublicProperty(const char* values);
void initBilling(void);
void queryBillingProductList(const char* ProductIdList, const char* callIdentifier);
char* launchBilling(const char* productId, int32_t type, const char* callIdentifier);
void queryPurchase(const char* callIdentifier);
void verifyPurchaseOrder(const char* productId, const char* transactionId, const char* productPrice,
                         const char* priceCurrencyCode, int32_t type, const char* callIdentifier);
void queryHistoryPurchased(const char* callIdentifier);
void restoreCompletedOrder(const char* callIdentifier);
void showApplovinMediationDebugger(void);
void getGameData(const char* key, const char* callIdentifier);
void saveGameData(const char* key, const char* data, const char* callIdentifier);
void addAdImpressionData(const char* callIdentifier);
void queryUnDeliveryOrder(const char* callIdentifier);
void confirmDeliveryOrder(const char* orderId);
void getExperimentData(const char* experimentId, int32_t type, const char* audienceDict,
                       const char* groupDict, const char* callIdentifier);
void reportAdjustEvent(const char* eventToken, const char* values);
void reportAdjustRevenueEvent(const char* eventToken, double price, const char* currency, const char* values);
void requestIDFA(const char* callIdentifier);

#ifdef __cplusplus
}
#endif
