/*
 * Supplies the simulator's settings, from JSON text or built in, and looks up ad units and
 * products in them.
 */
#include "platform/commerce/SimulatorConfig.h"

namespace Commerce {
namespace {

std::vector<ProductConfig> DefaultProducts() {
    ProductConfig coins;
    coins.productId = "coins_100";
    coins.title = "100 Coins";
    ProductConfig vip;
    vip.productId = "vip_month";
    vip.title = "VIP Month";
    vip.price = "$4.99";
    // Millionths of the currency unit: 4.99 * 1,000,000 = 4990000, so it must change together with
    // the price text.
    vip.priceAmount = 4990000;
    vip.type = "subs";
    vip.subscriptionPeriod = "P1M";
    return {coins, vip};
}

}  // namespace

SimulatorConfig SimulatorConfig::Defaults() {
    SimulatorConfig c;
    c.products = DefaultProducts();
    return c;
}

SimulatorConfig SimulatorConfig::Parse(const std::string& text) {
    Engine::Json j;
    try {
        j = Engine::Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Rethrown as RecordError so that callers meet one error type for bad text.
        throw Engine::RecordError(std::string("malformed JSON: ") + e.what());
    }
    if (!j.is_object()) throw Engine::RecordError("the simulator configuration must be a JSON object");
    SimulatorConfig c = Engine::FromJson<SimulatorConfig>(j);
    // Tests for the member, not for an empty list: "products": [] keeps a store with no products.
    if (!j.contains("products")) c.products = DefaultProducts();
    return c;
}

const AdUnitConfig& SimulatorConfig::Unit(const std::string& adUnit) const {
    auto it = adUnits.find(adUnit);
    // A listed unit is returned as it is; nothing is merged in from adDefaults here.
    return it == adUnits.end() ? adDefaults : it->second;
}

const ProductConfig* SimulatorConfig::Product(const std::string& productId) const {
    for (auto& p : products)
        if (p.productId == productId) return &p;
    return nullptr;
}

}  // namespace Commerce
