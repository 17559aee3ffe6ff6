/*
 * Drives the in-app purchase helper against a fake store. The helper's requests pass through the
 * SDK facade to a delegate that records them, and the test sends each answer back as a native text
 * message, which reaches the helper's callbacks when the next frame runs. The call id kept with a
 * request links the two halves, so an answer can come late, come twice or stay away. The delegate,
 * the log and the runtime are shared by the whole process, so the fixture sets them up before each
 * of its tests and takes them down afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "libbase/DebugUtils.h"
#include "libresdk/PierSDKHelper/PierSDKIapHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

using namespace Qor::SDK;
using namespace Qor::SDK::PierSDKHelper;
using Pier::PierSDKResultCallback;
using Pier::PurchaseType;

namespace {

// The store side scripted by the test: requests are recorded with their call ids, answers are sent
// as the native SDK sends them (a message to the dispatcher), and arrive in the next frame.
class ScriptedStore : public Pier::PierDesktop {
  public:
    // One recorded call. The last entry of args is the name of the purchase type, which Record
    // appends after the call's own arguments.
    struct Request {
        std::string op;
        std::vector<std::string> args;
        std::string callId;
    };
    std::vector<Request> requests;
    int initBilling = 0;
    // Order ids in the sequence in which they were confirmed. A second confirmation of the same
    // order would show as a second entry.
    std::vector<std::string> confirmed;
    // What LaunchBilling returns. A test empties it to play a store that refuses the launch after
    // the request has arrived.
    std::string launchAnswer = "ORDER-STARTED";

    void InitBilling() override { ++initBilling; }
    void QueryBillingProductList(const Pier::TextList& list, PurchaseType type,
                                 PierSDKResultCallback cb) override {
        Record("queryBillingProductList", list, type, std::move(cb));
    }
    std::string LaunchBilling(const std::string& productId, PurchaseType type,
                              PierSDKResultCallback cb) override {
        Record("launchBilling", {productId}, type, std::move(cb));
        return launchAnswer;
    }
    void QueryPurchase(PurchaseType type, PierSDKResultCallback cb) override {
        Record("queryPurchase", {}, type, std::move(cb));
    }
    void QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback cb) override {
        Record("queryHistoryPurchased", {}, type, std::move(cb));
    }
    void QueryUnConfirmDeliveryOrder(PierSDKResultCallback cb) override {
        // This request has no purchase type of its own; INAPP only fills the parameter that Record
        // needs.
        Record("queryUnConfirmDeliveryOrder", {}, PurchaseType::INAPP, std::move(cb));
    }
    void ConfirmDeliveryOrder(const std::string& orderId) override { confirmed.push_back(orderId); }

    // Searches from the newest request backwards, so a test that repeats an operation gets the
    // call id of the latest one. Throws when the operation was not requested. The result refers
    // into the vector, so copy what you need before another request is recorded.
    const Request& Last(const std::string& op) const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->op == op) return *it;
        throw std::runtime_error("no request " + op);
    }
    int Count(const std::string& op) const {
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(), [&](auto& r) { return r.op == op; }));
    }

  private:
    void Record(const std::string& op, std::vector<std::string> args, PurchaseType type,
                PierSDKResultCallback cb) {
        args.push_back(Engine::EnumValueName(type));
        // The callback is exchanged for a call id here. From now on it can be reached only by a
        // native message that carries this id.
        requests.push_back({op, std::move(args), BindCallback(std::move(cb))});
    }
    static std::string BindCallback(PierSDKResultCallback cb) {
        return Pier::PierSDKCallback::Instance()->BindCallBack(std::move(cb));
    }
};

// Builds the JSON of one order. The state decides what the helper makes of it: 0 is purchased, 1
// canceled, 4 an error, 5 billed and 6 verified. The token is a fixed text so that a test can
// search the log for it.
std::string Order(const std::string& productId, const std::string& orderId, int state) {
    return Engine::Json{{"productID", productId},
                        {"orderId", orderId},
                        {"purchaseState", state},
                        {"purchaseToken", "tok-secret"}}
        .dump();
}

// The helper is a member, so it is built before SetUp runs and destroyed after TearDown, when the
// scripted delegate has already been taken out of the facade.
class IapHelperTest : public testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        Qor::Utils::DebugUtils::LogLevel = Qor::Utils::DebugUtils::DebugLogLevel::Debug;
        Pier::PierSDK::Agent();
        auto s = std::make_unique<ScriptedStore>();
        // Ownership moves to the facade just below. The plain pointer is for scripting and must
        // not be used once TearDown has replaced the delegate.
        store = s.get();
        Pier::PierSDK::SetDelegate(std::move(s));
        // The delegate is kept in a member because Remove needs the same one to unsubscribe. Its
        // lambda captures the fixture, so it has to leave the log event before the fixture is
        // destroyed.
        handler_ = Handler([this](const std::string& text, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Error)
                errors.push_back(text);
            else
                logs.push_back(text);
        });
        Engine::Log::messageReceived().Add(handler_);
    }
    void TearDown() override {
        Engine::Log::messageReceived().Remove(handler_);
        Pier::PierSDK::SetDelegate(nullptr);
        Engine::Runtime::Get().Reset();
    }
    // The native answer to a recorded request, delivered through the dispatcher in the next frame.
    void Answer(const std::string& callId, int code, const std::string& data) {
        // The message has four fields separated by bars: call id, code, data and message text. A
        // failed answer to call id X reads X|0|{}|msg; code 1 means success.
        Pier::PierSDKCallback::Instance()->SDKCallBack(callId + "|" + std::to_string(code) + "|" + data +
                                                       "|msg");
        // The callback runs inside this step. Without it, a caller that checks its results right
        // after Answer would still see the old state.
        Engine::Runtime::Get().Step(1.0 / 60);
    }
    std::string Products(std::vector<std::string> ids) {
        Engine::Json arr = Engine::Json::array();
        for (auto& id : ids) arr.push_back({{"productId", id}, {"price", "$1"}, {"type", "inapp"}});
        return arr.dump();
    }
    // An initialised helper that knows product p1.
    void InitWithP1() {
        helper.Init(std::vector<std::string>{"p1"}, std::nullopt, [](bool, int) {});
        Answer(store->Last("queryBillingProductList").callId, 1, Products({"p1"}));
        // An ASSERT in a helper function leaves only that function. If start-up fails, the test is
        // marked as failed but its body still goes on.
        ASSERT_TRUE(helper.InitOK());
    }
    bool Has(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    using Handler = Engine::Delegate<void(const std::string&, const std::string&, Engine::LogType)>;
    Handler handler_;
    ScriptedStore* store = nullptr;
    PierSDKIapHelper helper;
    std::vector<std::string> errors, logs;
};

}  // namespace

TEST_F(IapHelperTest, InitWithOneListQueriesOnceAndEndsWithTheProducts) {
    std::vector<std::pair<bool, int>> ends;
    helper.Init(std::vector<std::string>{"p1", "p2"}, std::nullopt, [&](bool ok, int n) {
        ends.push_back({ok, n});
    });
    ASSERT_EQ(store->Count("queryBillingProductList"), 1);
    EXPECT_EQ(store->Last("queryBillingProductList").args, (std::vector<std::string>{"p1", "p2", "INAPP"}));
    EXPECT_EQ(store->initBilling, 1);
    // Init has only sent the query so far; the end callback has to wait for the store's answer.
    EXPECT_TRUE(ends.empty());
    Answer(store->Last("queryBillingProductList").callId, 1, Products({"p1", "p2"}));
    EXPECT_EQ(ends, (std::vector<std::pair<bool, int>>{{true, 1}}));
    ASSERT_NE(helper.GetProductList(), nullptr);
    EXPECT_EQ(helper.GetProductList()->size(), 2u);
    EXPECT_TRUE(helper.IsValidProductId("p2"));
    EXPECT_FALSE(helper.IsValidProductId("p3"));
}

// Each case answers both queries and expects exactly one end callback, after the second answer.
// One successful list is enough for ok: codes 0 and 1 end with true, 0 and 0 with false.
TEST_F(IapHelperTest, InitEndsAfterTheLastListEvenWhenOneOrBothFail) {
    struct Case {
        int firstCode, secondCode;
        bool ok;
    };
    for (const Case& c : {Case{0, 1, true}, Case{0, 0, false}, Case{1, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.firstCode) + "," + std::to_string(c.secondCode));
        std::vector<std::pair<bool, int>> ends;
        helper.Init(std::vector<std::string>{"p1"}, std::vector<std::string>{"s1"}, [&](bool ok, int n) {
            ends.push_back({ok, n});
        });
        ASSERT_GE(store->requests.size(), 2u);
        // Both are copies, because the references would not survive a growing vector. They are
        // taken from the back since the requests of earlier cases are still in it; the in-app
        // query is sent before the subscription query.
        auto first = store->requests[store->requests.size() - 2], second = store->requests.back();
        EXPECT_EQ(first.args.back(), "INAPP");
        EXPECT_EQ(second.args.back(), "SUBS");
        Answer(first.callId, c.firstCode, c.firstCode == 1 ? Products({"p1"}) : "{}");
        EXPECT_TRUE(ends.empty());
        Answer(second.callId, c.secondCode, c.secondCode == 1 ? Products({"s1"}) : "{}");
        EXPECT_EQ(ends, (std::vector<std::pair<bool, int>>{{c.ok, 1}}));
        // Each of the three cases has at least one failing list, so the failure line is expected
        // every time.
        EXPECT_TRUE(Has(errors, "OnQueryBillingProductList:  Fail"));
        // Without this the next case could pass on the line logged by this one.
        errors.clear();
    }
    EXPECT_EQ(store->initBilling, 1) << "billing starts once per process";
}

// With no list there is no query whose answer could end the start-up, so the callback stays unused
// and InitOK stays false. The product list is non-null all the same, so a null check on it does
// not tell whether start-up has finished.
TEST_F(IapHelperTest, InitWithoutListsStartsBillingOnlyAndNeverEnds) {
    bool ended = false;
    helper.Init(std::nullopt, std::nullopt, [&](bool, int) { ended = true; });
    helper.Init(std::nullopt, std::nullopt, [&](bool, int) { ended = true; });
    Engine::Runtime::Get().Step(1.0 / 60);
    EXPECT_EQ(store->initBilling, 1);
    EXPECT_EQ(store->Count("queryBillingProductList"), 0);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(helper.InitOK());
    ASSERT_NE(helper.GetProductList(), nullptr);
}

// Returning true from the purchase callback accepts the order, and that leads to its confirmation.
// Order A then comes back in three more answers: from the unconfirmed query, from the purchase
// query and from the launch itself. None of them may deliver or confirm it again.
TEST_F(IapHelperTest, AnAcceptedOrderIsDeliveredAndConfirmedOnce) {
    InitWithP1();
    int delivered = 0;
    auto accept = [&](const IIAPHelper::OrderResult& r) {
        EXPECT_TRUE(r.success);
        ++delivered;
        return true;
    };
    ASSERT_TRUE(helper.LaunchBilling("p1", IAP_PURCHASE_TYPE::INAPP, accept, nullptr, nullptr));
    // Copied because the same launch is answered again at the end, after further requests have
    // been recorded.
    std::string launchId = store->Last("launchBilling").callId;
    Answer(launchId, 1, Order("p1", "A", 0));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(store->confirmed, std::vector<std::string>{"A"});

    // Replays of A in this process are not offered to the game again.
    int offered = 0;
    // The comma expression counts the offer and then accepts it, so an order that slipped through
    // would be counted here.
    helper.QueryUnConfirmDeliveryOrder([&](const ConfirmDeliveryOrderData&) { return ++offered, true; });
    // This answer is an array and spells its key productId, unlike the productID in a billing
    // order.
    Answer(store->Last("queryUnConfirmDeliveryOrder").callId, 1, R"([{"productId":"p1","orderId":"A"}])");
    helper.QueryPurchase(IAP_PURCHASE_TYPE::INAPP,
                         [&](const IIAPHelper::OrderResult&) { return ++offered, true; });
    Answer(store->Last("queryPurchase").callId, 1, Order("p1", "A", 0));
    EXPECT_EQ(offered, 0);

    // A second purchased answer for A is an error, not a delivery.
    Answer(launchId, 1, Order("p1", "A", 0));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(store->confirmed, std::vector<std::string>{"A"});
    EXPECT_TRUE(Has(errors, "LaunchBilling err: order data err  orderId = A, orderIsDone = True"));
    // The purchase token never reaches the log.
    for (auto& line : logs) EXPECT_EQ(line.find("tok-secret"), std::string::npos) << line;
}

// The order id is what gets confirmed and what a replay is recognised by, so a purchased order
// without one is reported as bad data. The log line says orderIsDone = False: the missing id
// stopped this order, not an earlier delivery.
TEST_F(IapHelperTest, APurchasedOrderWithoutIdIsNotDelivered) {
    InitWithP1();
    int delivered = 0;
    helper.LaunchBilling(
        "p1", IAP_PURCHASE_TYPE::INAPP, [&](const IIAPHelper::OrderResult&) { return ++delivered, true; },
        nullptr, nullptr);
    Answer(store->Last("launchBilling").callId, 1, Order("p1", "", 0));
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(store->confirmed.empty());
    EXPECT_TRUE(Has(errors, "LaunchBilling err: order data err  orderId = , orderIsDone = False"));
}

TEST_F(IapHelperTest, StagesReachTheirCallbacksInOrderAndACancelIsAFailedPurchase) {
    InitWithP1();
    std::vector<std::string> seen;
    // Makes a callback that notes its stage and outcome. The name is captured by value because the
    // returned lambda outlives the call that made it; seen is shared by reference so that all
    // stages write into one sequence.
    auto on = [&](const char* what) {
        return [&seen, what](const IIAPHelper::OrderResult& r) {
            seen.push_back(std::string(what) + (r.success ? ":ok" : ":failed"));
            return true;
        };
    };
    // The arguments run purchased, billed, verified, but the answers arrive as billed (5),
    // verified (6) and purchased (0). Swapping two callbacks here would show in the recorded
    // sequence.
    helper.LaunchBilling("p1", IAP_PURCHASE_TYPE::INAPP, on("purchased"), on("billed"), on("verified"));
    std::string id = store->Last("launchBilling").callId;
    Answer(id, 1, Order("p1", "B", 5));
    Answer(id, 1, Order("p1", "B", 6));
    Answer(id, 1, Order("p1", "B", 0));
    EXPECT_EQ(seen, (std::vector<std::string>{"billed:ok", "verified:ok", "purchased:ok"}));

    seen.clear();
    helper.LaunchBilling("p1", IAP_PURCHASE_TYPE::INAPP, on("purchased"), on("billed"), on("verified"));
    id = store->Last("launchBilling").callId;
    Answer(id, 1, Order("p1", "C", 1));  // canceled, though the answer itself succeeded
    Answer(id, 0, "{}");                 // a failed answer carries no order
    Answer(id, 1, Order("p1", "C", 4));  // error state
    // All three bad endings go to the purchased callback with success false; the billed and
    // verified callbacks hear nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"purchased:failed", "purchased:failed", "purchased:failed"}));
    // The callback also returned true for the failures, yet only B is confirmed. Accepting a
    // failed result has no effect.
    EXPECT_EQ(store->confirmed, std::vector<std::string>{"B"});
}

// LaunchBilling returns false for three different reasons here: start-up has not ended, the
// product is not in the list, and the store returns an empty text.
TEST_F(IapHelperTest, PurchasesNeedTheCatalogue) {
    EXPECT_FALSE(helper.LaunchBilling(
        "p1", IAP_PURCHASE_TYPE::INAPP, [](auto&) { return true; }, nullptr, nullptr));
    // A launch before start-up is refused without an error line, unlike the unknown product below.
    EXPECT_TRUE(errors.empty());
    InitWithP1();
    int calls = 0;
    bool hadData = true;
    EXPECT_FALSE(helper.LaunchBilling(
        "p9", IAP_PURCHASE_TYPE::INAPP,
        [&](const IIAPHelper::OrderResult& r) {
            ++calls, hadData = r.data != nullptr;
            return true;
        },
        nullptr, nullptr));
    // No frame has run since the launch, so the callback was called inside LaunchBilling. A caller
    // hears of an unknown product twice, by the return value and by a failed result without data.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(hadData);
    EXPECT_TRUE(Has(errors, "[PierSDKIapHelper]LaunchBilling, invalid productId=p9"));
    EXPECT_EQ(store->Count("launchBilling"), 0);

    store->launchAnswer = "";
    EXPECT_FALSE(helper.LaunchBilling(
        "p1", IAP_PURCHASE_TYPE::INAPP, [](auto&) { return true; }, nullptr, nullptr));
    // This request did reach the store. The empty text it returned is what makes the launch count
    // as refused.
    EXPECT_EQ(store->Count("launchBilling"), 1);
}

TEST_F(IapHelperTest, QueriesOfferOnlyPurchasedOrdersAndARefusalIsOfferedAgain) {
    InitWithP1();
    std::vector<std::string> offered;
    // Notes the order id and returns false, which leaves the order undelivered and unconfirmed.
    auto refuse = [&](const IIAPHelper::OrderResult& r) { return offered.push_back(r.data->orderId), false; };
    helper.QueryPurchase(IAP_PURCHASE_TYPE::SUBS, refuse);
    EXPECT_EQ(store->Last("queryPurchase").args, std::vector<std::string>{"SUBS"});
    Answer(store->Last("queryPurchase").callId, 1, Order("p1", "D", 5));  // billed: not for delivery
    Answer(store->Last("queryPurchase").callId, 1, Order("", "D", 0));    // no product
    Answer(store->Last("queryPurchase").callId, 1, Order("p1", "D", 0));
    // A value outside the enum is treated as INAPP, as the recorded request shows.
    helper.QueryPurchase(static_cast<IAP_PURCHASE_TYPE>(7), refuse);
    EXPECT_EQ(store->Last("queryPurchase").args, std::vector<std::string>{"INAPP"});
    Answer(store->Last("queryPurchase").callId, 1, Order("p1", "D", 0));
    // Four answers lead to two offers. The billed order and the one without a product are dropped,
    // and D, refused in the first query, is offered again by the second.
    EXPECT_EQ(offered, (std::vector<std::string>{"D", "D"}));
    EXPECT_TRUE(store->confirmed.empty());

    std::vector<std::string> replayed;
    // Accepts E and refuses D, so both are offered but only E is confirmed.
    helper.QueryUnConfirmDeliveryOrder(
        [&](const ConfirmDeliveryOrderData& o) { return replayed.push_back(o.orderId), o.orderId == "E"; });
    Answer(store->Last("queryUnConfirmDeliveryOrder").callId, 1,
           R"([{"productId":"p1","orderId":"D"},{"productId":"p1","orderId":"E"}])");
    EXPECT_EQ(replayed, (std::vector<std::string>{"D", "E"}));
    EXPECT_EQ(store->confirmed, std::vector<std::string>{"E"});
}

TEST_F(IapHelperTest, HistoryIsHandedOnUnfilteredAndBadDataIsReported) {
    std::vector<size_t> sizes;
    helper.QueryHistoryPurchased(IAP_PURCHASE_TYPE::INAPP, [&](const IIAPHelper::OrdersResult& r) {
        // 99 marks a result without data and keeps it apart from an empty list, which would give
        // 0.
        sizes.push_back(r.data ? r.data->size() : 99);
    });
    std::string id = store->Last("queryHistoryPurchased").callId;
    // F is purchased and G canceled, and both are counted: the history is not filtered by state,
    // and nothing in it is confirmed.
    Answer(id, 1, "[" + Order("p1", "F", 0) + "," + Order("p1", "G", 1) + "]");
    Answer(id, 1, "not json");
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 99}));
    EXPECT_TRUE(store->confirmed.empty());
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](auto& e) { return e.rfind("QueryHistoryPurchased err: data = ", 0) == 0; }));
}

// The call id is still on record after the helper is gone, so the answer can be sent as usual. The
// flag lives outside the inner scope, which lets a stray call be noticed instead of writing to a
// dead variable.
TEST_F(IapHelperTest, AnswersAfterTheHelperDiedAreDropped) {
    bool called = false;
    {
        PierSDKIapHelper shortLived;
        shortLived.Init(std::vector<std::string>{"p1"}, std::nullopt, [&](bool, int) { called = true; });
    }
    Answer(store->Last("queryBillingProductList").callId, 1, Products({"p1"}));
    EXPECT_FALSE(called);
}

// These functions are static, so no store, fixture or frame is needed. The value -3 lies outside
// the enum and maps to INAPP.
TEST(IapHelperRules, PurchaseTypesMapAndTheSampleAnswerParses) {
    EXPECT_EQ(PierSDKIapHelper::TransPurchaseType(IAP_PURCHASE_TYPE::SUBS), PurchaseType::SUBS);
    EXPECT_EQ(PierSDKIapHelper::TransPurchaseType(IAP_PURCHASE_TYPE::INAPP), PurchaseType::INAPP);
    EXPECT_EQ(PierSDKIapHelper::TransPurchaseType(static_cast<IAP_PURCHASE_TYPE>(-3)), PurchaseType::INAPP);
    EXPECT_NO_THROW(PierSDKIapHelper::testParseJson());
}
