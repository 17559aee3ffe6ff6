/*
 * Drives a PierIOS delegate and checks which native function each request becomes, with which text
 * arguments. The fixture selects the iOS platform before it asks PierSDK for its agent, then takes
 * the delegate from the facade and hooks an observer into IOSCommerce. The observer appends every
 * call to one shared list, which Take() hands over and empties, so each expectation covers only
 * the requests made since the previous one. Requests that must not reach the native side are
 * checked by their absence from that list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BridgeFixture.h"
#include "PierCommerceOverSea/PierAndroid.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierIOS.h"
#include "platform/commerce/ios/IOSCommerce.h"

using namespace Pier;
using bridges_test::BridgeTest;

namespace {

struct NativeCall {
    std::string function;
    std::vector<std::string> args;
    // EXPECT_EQ on whole vectors needs this: two calls match only with the same function and the
    // same arguments in the same order.
    bool operator==(const NativeCall&) const = default;
};

void PrintTo(const NativeCall& c, std::ostream* os) {
    *os << c.function << "(";
    // The quotes make empty arguments visible in a failure message: preLoadAd with "u1,u2" and two
    // empty texts prints as preLoadAd('u1,u2' '' '' ).
    for (auto& a : c.args) *os << "'" << a << "' ";
    *os << ")";
}

class PierIOSTest : public BridgeTest {
  protected:
    void SetUp() override {
        BridgeTest::SetUp();
        Engine::Application::setPlatform(Engine::AppPlatform::IOS);
        PierSDK::Agent();
        // The pointer form of dynamic_cast gives null when the facade holds another kind of
        // delegate. The ASSERT then fails SetUp and googletest skips the test body, which is why
        // the tests use ios without checking it. The facade keeps ownership.
        ios = dynamic_cast<PierIOS*>(&PierSDK::GetInstance());
        ASSERT_NE(ios, nullptr);
        Commerce::IOSCommerce::SetCallObserver(
            [this](const std::string& f, const std::vector<std::string>& a) {
                calls.push_back({f, a});
            });
    }
    void TearDown() override {
        // The observer captures this fixture, so it has to be unhooked before the fixture is
        // destroyed, or a later call would write into a dead object.
        Commerce::IOSCommerce::SetCallObserver(nullptr);
        BridgeTest::TearDown();
    }
    std::vector<NativeCall> Take() { return std::exchange(calls, {}); }

    PierIOS* ios = nullptr;
    std::vector<NativeCall> calls;
};

PierSDKResultCallback Ignore() {
    return [](const PierSDKResult&) {};
}

}  // namespace

TEST_F(PierIOSTest, ListsAreJoinedAndTypesSentOnlyWhereTheFunctionTakesThem) {
    PierSDK::Agent().PreLoadAd(TextList{"u1", "u2"}, std::nullopt, TextList{});
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"preLoadAd", {"u1,u2", "", ""}}}));

    // Requests with a callback share one running number, sent as text: 1 here, 2 at the end of
    // AD_INTERSTITIAL_2, then 3 to 6 for the four purchase requests and 7 for the experiment. The
    // reports and preLoadAd carry none. queryPurchase sends only its number, so the SUBS given to
    // it does not cross.
    ios->QueryBillingProductList({"p1", "p2", "p3"}, PurchaseType::SUBS, Ignore());
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"queryBillingProductList", {"p1,p2,p3", "1"}}}));

    ios->PlayAd(AdType::INTERSTITIAL, "i1", "menu",
                std::make_shared<DefaultAdListener>([](AdListenerMethodName) {}));
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"playAd", {"4", "i1", "menu", "AD_INTERSTITIAL_2"}}}));

    ios->VerifyPurchaseOrder("p1", "t1", "0.99", "USD", PurchaseType::INAPP, Ignore());
    ios->QueryPurchase(PurchaseType::SUBS, Ignore());
    ios->QueryHistoryPurchased(PurchaseType::SUBS, Ignore());
    ios->QueryUnConfirmDeliveryOrder(Ignore());
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"verifyPurchaseOrder", {"p1", "t1", "0.99", "USD", "0", "3"}},
                                               {"queryPurchase", {"4"}},
                                               {"queryHistoryPurchased", {"5"}},
                                               {"queryUnDeliveryOrder", {"6"}}}));

    // An absent value is not written the same way everywhere: the adjust event sends an empty
    // text, the user profile and the experiment send "null".
    ios->ReportAdjustEvent("tok", std::nullopt);
    ios->ReportEvent("ev", ObjectMap{{"a", true}});
    ios->ReportUserProfile(std::nullopt);
    ios->GetExperimentData("exp", ExperimentType::Number_Experiment, std::nullopt, std::nullopt, Ignore());
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"reportAdjustEvent", {"tok", ""}},
                                               {"reportEvent", {"ev", "{\"a\":true}"}},
                                               {"reportUserProfile", {"null"}},
                                               {"getExperimentData", {"exp", "1", "null", "null", "7"}}}));
}

TEST_F(PierIOSTest, RestoreAndAdvertisingIdReachTheSdkWhileEcpmAndRestartDoNot) {
    std::vector<PierSDKResult> restored, idfa;
    ios->RestorePurchase([&](const PierSDKResult& r) { restored.push_back(r); });
    ios->RequestIDFA([&](const PierSDKResult& r) { idfa.push_back(r); });
    EXPECT_EQ(ios->GetMaxLoadAdEcpm(AdType::REWARD, "u1"), 0.0);
    ios->RestartApp();
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"restoreCompletedOrder", {"1"}}, {"requestIDFA", {"2"}}}));
    Pump(1);
    EXPECT_EQ(restored.size(), 1u);
    EXPECT_EQ(idfa.size(), 1u);
    // Notices() is a copy: one copy for both ends of the search.
    const auto notices = Commerce::DesktopCommerce::Core().Notices();
    EXPECT_TRUE(std::none_of(notices.begin(), notices.end(),
                             [](const std::string& n) { return n.find("restart") != std::string::npos; }));
}

TEST_F(PierIOSTest, AdFramesAndTextsCrossAsPlainKinds) {
    // Three requests leave two native calls. A banner without a frame is still sent, with 1920.0,
    // while a native view without one is dropped and only logs the message looked for below.
    ios->ConfigBannerView(std::nullopt, false);
    ios->ConfigNativeView("n1", AdViewRect{1500, 1299.6f, 1}, true);
    ios->ConfigNativeView("n1", std::nullopt, true);
    EXPECT_EQ(Take(), (std::vector<NativeCall>{{"configBannerView", {"1920.0"}},
                                               {"configNativeView", {"n1", "420.0", "200", "true"}}}));
    EXPECT_NE(std::find(infos.begin(), infos.end(), "rectTransform can't be null!"), infos.end());

    EXPECT_EQ(ios->GetReportDeviceId(), Commerce::DesktopCommerce::Core().GetReportDeviceId());
    EXPECT_EQ(ios->GetPierSDKConfig(), Commerce::DesktopCommerce::Core().GetSdkConfig());
}

TEST_F(PierIOSTest, PauseIsNotForwarded) {
    // Other delegates a host makes beside the facade's do not take its pause notices over.
    PierDesktop desktop;
    PierAndroid android;
    bridges_test::JavaCalls();
    auto pauses = [] {
        auto notices = Commerce::DesktopCommerce::Core().Notices();
        return std::count(notices.begin(), notices.end(), "pause");
    };
    // The simulator's notices may already hold pauses from earlier, so the test compares the count
    // before and after instead of expecting zero.
    const auto before = pauses();
    Engine::Runtime::Get().SetPaused(true);
    Engine::Runtime::Get().SetPaused(false);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(pauses(), before) << "the simulator, which the iOS functions talk to, saw no pause";
    EXPECT_EQ(bridges_test::JavaCalls(), std::vector<std::string>{}) << "nor did the Android helper";
}
