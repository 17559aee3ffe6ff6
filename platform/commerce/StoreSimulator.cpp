/*
 * Plays the store's side of a purchase from the configured products and one merged list of orders.
 * Launch returns an order id at once and schedules the stages on the simulator thread; the
 * purchased stage saves the order, which the queries then find through AllOrders until Confirm
 * marks it delivered. Answers leave through the core's AnswerResult under the caller's callId. The
 * scheduled stages run after the caller's lock is gone, so they take the core's mutex themselves.
 */
#include "platform/commerce/StoreSimulator.h"

#include <random>

#include "platform/commerce/AnswerText.h"
#include "platform/commerce/SimulatorCore.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"

namespace Commerce {
namespace {

constexpr int kPurchased = 0, kCanceled = 1, kEmpty = 3, kError = 4, kBilled = 5, kVerified = 6;

// Only 1 means a subscription; every other number is treated as a one-time product.
const char* TypeText(int type) {
    return type == 1 ? "subs" : "inapp";
}

}  // namespace

StoreSimulator::StoreSimulator(SimulatorCore& core) : core_(core) {
    // Numbering goes on after the stored orders: with 3 in the file the next id ends in ".4". The
    // time in the id tells apart launches that get the same number in different runs.
    nextOrder_ = static_cast<int>(core_.store().orders().size()) + 1;
}

void StoreSimulator::Init() {
    core_.Notice("initBilling");
}

std::vector<StoredOrder> StoreSimulator::AllOrders() const {
    std::vector<StoredOrder> out;
    // A configured order is skipped once the file has its id. Confirming one stores a delivered
    // copy, and that copy hides the undelivered entry from then on.
    for (auto& k : core_.config().orders) {
        bool stored = false;
        for (auto& s : core_.store().orders()) stored = stored || s.order.orderId == k.orderId;
        if (stored) continue;
        StoredOrder o;
        o.order.productID = k.productID;
        o.order.orderId = k.orderId;
        o.order.purchaseTime = k.purchaseTime;
        o.order.purchaseId = k.orderId;
        // Derived from the id and not random, so the token is the same on every call and after a
        // restart, and Verify can match it.
        o.order.purchaseToken = "cfg-" + k.orderId;
        o.order.purchaseState = kPurchased;
        o.type = k.type;
        o.delivered = k.delivered;
        out.push_back(o);
    }
    for (auto& s : core_.store().orders()) out.push_back(s);
    return out;
}

void StoreSimulator::Products(const std::vector<std::string>& productIds, const std::string& callId) {
    Engine::Json list = Engine::Json::array();
    for (auto& id : productIds) {
        const ProductConfig* p = core_.config().Product(id);
        // Unknown ids are left out, so the list can be shorter than the request; with no known id
        // the answer is still a success with an empty list.
        if (!p) continue;
        list.push_back({{"productId", p->productId},
                        {"price", p->price},
                        {"title", p->title},
                        {"priceAmount", p->priceAmount},
                        {"type", p->type},
                        {"priceCurrencyCode", p->priceCurrencyCode},
                        {"subscriptionPeriod", p->subscriptionPeriod}});
    }
    core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kSuccess, list);
}

std::string StoreSimulator::NewToken() {
    static const char* hex = "0123456789abcdef";
    std::string token = "simtok-";
    std::uniform_int_distribution<int> digit(0, 15);
    // 32 digits after the 7 character prefix make a token of 39 characters.
    for (int i = 0; i < 32; ++i) token += hex[digit(core_.random())];
    return token;
}

void StoreSimulator::Remember(const StoredOrder& order) {
    core_.store().PutOrder(order);  // the store logs a write that fails
}

void StoreSimulator::Stage(double delay, const std::string& callId, StoredOrder order, int state) {
    // The order is captured by value because Launch's local is gone when this runs. After never
    // runs work inside the call, so locking here cannot collide with the lock Launch's caller
    // holds.
    core_.thread().After(delay, [this, callId, order, state]() mutable {
        std::lock_guard lock(core_.mutex());
        order.order.purchaseState = state;
        bool ok = state == kPurchased || state == kBilled || state == kVerified;
        // A device records the order before it tells the game, so a crash in between leaves it
        // waiting for delivery.
        if (state == kPurchased) Remember(order);
        std::string msg = state == kCanceled ? "user canceled" : state == kError ? "purchase failed" : "";
        // The delay is 0 because the stage has already waited its time on the thread.
        core_.AnswerResult(0, callId, ok ? AnswerText::kSuccess : AnswerText::kFailure,
                           Engine::ToJson(order.order), msg);
    });
}

std::string StoreSimulator::Launch(const std::string& productId, int type, const std::string& callId) {
    const ProductConfig* p = core_.config().Product(productId);
    if (!p) return {};
    StoredOrder o;
    o.order.productID = productId;
    o.order.orderId =
        "SIM." + std::to_string(Engine::DeviceClock::UnixMillis()) + "." + std::to_string(nextOrder_++);
    o.order.purchaseId = o.order.orderId;
    o.order.purchaseTime = Engine::DeviceClock::UnixMillis();
    o.order.purchaseToken = NewToken();
    o.order.isAutoRenewing = type == 1;
    o.type = TypeText(type);
    double step = core_.config().stageSeconds;
    const std::string& outcome = p->outcome;
    if (outcome == "canceled") {
        Stage(step, callId, o, kCanceled);
    } else if (outcome == "failed") {
        Stage(step, callId, o, kError);
    } else {
        Stage(step, callId, o, kPurchased);
        if (outcome != "purchased") Stage(2 * step, callId, o, kBilled);
        if (outcome == "verified") Stage(3 * step, callId, o, kVerified);
    }
    return o.order.orderId;
}

// Sends one answer for each undelivered order of the type, so two open subscriptions give two
// answers with the same callId. With none open there is one failure carrying the empty state, so
// the caller is not left waiting.
void StoreSimulator::OpenPurchases(int type, const std::string& callId) {
    double t = core_.config().answerSeconds;
    int answered = 0;
    for (auto& o : AllOrders()) {
        if (o.delivered || o.type != TypeText(type)) continue;
        Engine::Json data = Engine::ToJson(o.order);
        data["purchaseState"] = kPurchased;
        core_.AnswerResult(t, callId, AnswerText::kSuccess, data);
        ++answered;
    }
    if (answered == 0) {
        OrderRecord none;
        none.purchaseState = kEmpty;
        none.billingChannel.clear();
        none.quality = 0;
        core_.AnswerResult(t, callId, AnswerText::kFailure, Engine::ToJson(none), "no open purchase");
    }
}

void StoreSimulator::Verify(const std::string& productId, const std::string& transactionId,
                            const std::string& callId) {
    for (auto& o : AllOrders()) {
        if (o.order.productID != productId) continue;
        // The caller may identify the order by its id or by its purchase token.
        if (o.order.orderId != transactionId && o.order.purchaseToken != transactionId) continue;
        Engine::Json data = Engine::ToJson(o.order);
        data["purchaseState"] = kVerified;
        core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kSuccess, data);
        // Stops at the first match, so a request gets exactly one answer.
        return;
    }
    OrderRecord unknown;
    unknown.productID = productId;
    unknown.purchaseState = kError;
    core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kFailure, Engine::ToJson(unknown),
                       "unknown order");
}

// Lists delivered orders as well, unlike OpenPurchases.
void StoreSimulator::History(int type, const std::string& callId) {
    Engine::Json list = Engine::Json::array();
    for (auto& o : AllOrders())
        if (o.type == TypeText(type)) list.push_back(Engine::ToJson(o.order));
    core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kSuccess, list);
}

void StoreSimulator::Unconfirmed(const std::string& callId) {
    Engine::Json list = Engine::Json::array();
    // Covers both types, and carries only the two ids the game needs to confirm an order.
    for (auto& o : AllOrders())
        if (!o.delivered) list.push_back({{"productId", o.order.productID}, {"orderId", o.order.orderId}});
    core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kSuccess, list);
}

void StoreSimulator::Confirm(const std::string& orderId) {
    // AllOrders returns a separate list, so Remember can change the store during the loop. A
    // configured order gets its first stored entry here; an unknown or already delivered id
    // changes nothing.
    for (auto o : AllOrders()) {
        if (o.order.orderId != orderId || o.delivered) continue;
        o.delivered = true;
        Remember(o);
    }
}

// Only subscriptions come back, whether delivered or not.
void StoreSimulator::Restore(const std::string& callId) {
    Engine::Json list = Engine::Json::array();
    for (auto& o : AllOrders())
        if (o.type == "subs") list.push_back(Engine::ToJson(o.order));
    core_.AnswerResult(core_.config().answerSeconds, callId, AnswerText::kSuccess, list);
}

}  // namespace Commerce
