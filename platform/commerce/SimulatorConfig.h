#pragma once
// What the commerce simulator does, read from a JSON configuration (docs/commerce-simulator.md).
// Every member has a default, so an empty object (or no file) gives a simulator a game can run on.
// Members are matched by exact name; unknown members are ignored. Plain values; any thread.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Record.h"

namespace Commerce {

// One ad unit (or the defaults of every unit not listed).
struct AdUnitConfig {
    double loadSeconds = 0.5;  // from the load request to the fill decision
    double fillRate = 1.0;     // chance that a load fills, 0..1
    double retrySeconds = 5;   // a load that did not fill tries again after this
    double showSeconds = 2;    // from shown to closed
    bool click = false;        // the player clicks the ad while it shows
    bool reward = true;        // a rewarded ad rewards before it closes
    bool showFails = false;    // a show of a loaded ad fails
    double ecpm = 12.5;        // reported while loaded
    double revenue = 0.0125;   // of one impression
    QOR_FIELDS(AdUnitConfig, loadSeconds, fillRate, retrySeconds, showSeconds, click, reward, showFails, ecpm,
               revenue)
};

// One store product, its answer fields and how a purchase of it goes.
struct ProductConfig {
    std::string productId;
    std::string price = "$0.99";
    std::string title;
    int priceAmount = 990000;
    std::string type = "inapp";  // "inapp" or "subs"
    std::string priceCurrencyCode = "USD";
    std::string subscriptionPeriod;
    // "verified" (purchased, billed, verified), "billed", "purchased", "canceled" or "failed".
    std::string outcome = "verified";
    QOR_FIELDS(ProductConfig, productId, price, title, priceAmount, type, priceCurrencyCode,
               subscriptionPeriod, outcome)
};

// An order the device already knows at start (history, or waiting for delivery).
struct KnownOrderConfig {
    std::string productID;
    std::string orderId;
    std::string type = "inapp";
    long long purchaseTime = 0;
    bool delivered = true;  // false: answered by the unconfirmed-order query until confirmed
    QOR_FIELDS(KnownOrderConfig, productID, orderId, type, purchaseTime, delivered)
};

struct ExperimentConfig {
    int markNum = -1;  // the group; -1: chosen from the distinct id among `groups`
    int groups = 2;
    bool status = true;
    int experimentStatus = 1;
    bool whiteUser = false;
    std::string extra;
    std::string msg;
    QOR_FIELDS(ExperimentConfig, markNum, groups, status, experimentStatus, whiteUser, extra, msg)
};

struct AttributionConfig {
    std::string adGroup;
    std::string campaign;
    std::string channelFrom = "organic";
    std::string mediaSource = "organic";
    bool organic = true;
    QOR_FIELDS(AttributionConfig, adGroup, campaign, channelFrom, mediaSource, organic)
};

struct SimulatorConfig {
    bool isDebug = true;
    long long userId = 100001;
    std::string countryCode = "US";
    std::string deviceId = "desktop-device-0001";
    std::string distinctId = "desktop-distinct-0001";
    std::string customHost;
    bool testServer = true;
    double answerSeconds = 0.05;  // delay of every plain answer
    double stageSeconds = 0.3;    // between the stages of a purchase
    float screenHeight = 0;       // pixels, for banner and native positions; 0: the device's screen
    unsigned seed = 1;            // of the fill-rate draws
    bool saveFails = false;       // remote saves answer a failure
    AdUnitConfig adDefaults;
    std::map<std::string, AdUnitConfig> adUnits;
    std::vector<ProductConfig> products;
    std::vector<KnownOrderConfig> orders;
    std::map<std::string, ExperimentConfig> experiments;
    AttributionConfig attribution;
    QOR_FIELDS(SimulatorConfig, isDebug, userId, countryCode, deviceId, distinctId, customHost, testServer,
               answerSeconds, stageSeconds, screenHeight, seed, saveFails, adDefaults, adUnits, products,
               orders, experiments, attribution)

    // The configuration in a JSON text; throws Engine::RecordError for malformed text or a member of
    // the wrong kind. A configuration without "products" gets the two default products.
    static SimulatorConfig Parse(const std::string& text);
    static SimulatorConfig Defaults();
    const AdUnitConfig& Unit(const std::string& adUnit) const;
    const ProductConfig* Product(const std::string& productId) const;
};

}  // namespace Commerce
