/*
 * Drives the Android bridge against recording Java classes and the simulator, comparing the Java
 * static calls it makes with their expected text. One fixture picks the Android platform, and its
 * tests cover argument conversion, view geometry, failed Java calls, answers that return on the
 * main thread, pause events and the trace of native requests. A further test checks how the facade
 * chooses a delegate. Because call ids count up within a test and the Java record is emptied at
 * each read, the order of statements matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "BridgeFixture.h"
#include "PierCommerceOverSea/AdViewGeometry.h"
#include "PierCommerceOverSea/PierAndroid.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierIOS.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

using namespace Pier;
using bridges_test::BridgeTest;
using bridges_test::JavaCalls;

namespace {

class PierAndroidTest : public BridgeTest {
  protected:
    void SetUp() override {
        BridgeTest::SetUp();
        // The platform must be set before the facade picks its delegate, because the choice is
        // made from it; the cast below then confirms that the Android class was picked.
        Engine::Application::setPlatform(Engine::AppPlatform::Android);
        PierSDK::Agent();
        android = dynamic_cast<PierAndroid*>(&PierSDK::GetInstance());
        ASSERT_NE(android, nullptr);
        // Besides installing, this empties the record, so calls left from an earlier test in the
        // process aren't seen by the next check.
        JavaCalls();  // installs the recorder
    }
    PierAndroid* android = nullptr;
};

PierSDKResultCallback Ignore() {
    return [](const PierSDKResult&) {};
}

}  // namespace

// The letter before each expected value shows the Java argument type, such as s for text, i for
// int, z for boolean, f for float and d for double, so a changed argument type fails even if the
// value is the same.
TEST_F(PierAndroidTest, EveryOperationIsItsJavaStaticCallWithTheStatedArguments) {
    auto listener = std::make_shared<DefaultAdListener>([](AdListenerMethodName) {});
    ObjectMap values{{"level", 3}};
    struct Row {
        std::function<void()> call;
        const char* java;
    };
    // Call ids are handed out in order, shared with the ad keys: the numbers below follow the rows.
    const std::vector<Row> rows = {
        {[&] { android->InitPierSDK(Ignore()); }, "initPierSDK(s:1)"},
        {[&] { android->GetAppAttribution(true, Ignore()); }, "getAppAttribution(z:true,s:2)"},
        {[&] { EXPECT_TRUE(android->IsTestServer()); }, "isTestServer()"},
        {[&] { android->GetCustomHost(); }, "getCustomHost()"},
        {[&] { EXPECT_NE(android->GetPierSDKConfig().find("isDebug"), std::string::npos); },
         "getPierSDKConfig()"},
        {[&] {
             PierSDK::Agent().PreLoadAd(TextList{"u1", "u2"}, std::nullopt, std::nullopt);
         },
         "preLoadAd([u1|u2],[],[])"},
        {[&] { android->AdIsReady(AdType::INTERSTITIAL, "i1"); }, "adIsReady(i:4,s:i1)"},
        {[&] { android->PlayAd(AdType::REWARD, "u1", "s", listener); },
         "playAd(i:32,s:u1,s:s,s:AD_REWARD_3)"},
        {[&] { android->ConfigBannerView(std::nullopt, true); }, "configBannerView(f:1920.0)"},
        {[&] {
             // With a screen height of 1920, the expected 1770 is 1920 - 300 / 2, while the same
             // rectangle with the flag off, in the next row, gives 1920 - 300 = 1620.
             android->ConfigBannerView(AdViewRect{300, 200, 2}, true);
         },
         "configBannerView(f:1770.0)"},
        {[&] {
             android->ConfigBannerView(AdViewRect{300, 200, 2}, false);
         },
         "configBannerView(f:1620.0)"},
        {[&] { android->SetBannerVisibility(false); }, "setBannerVisibility(z:false)"},
        {[&] { android->RemoveBanner(); }, "removeBanner()"},
        {[&] {
             // The top edge becomes 1920 - 1500 = 420 from the top of the screen, and the height
             // 1500 - 1299.6 = 200.4 is passed as the integer 200.
             android->ConfigNativeView("n1", AdViewRect{1500, 1299.6f, 1}, true);
         },
         "configNativeView(s:n1,f:420.0,i:200,z:true)"},
        {[&] { android->RemoveNative("n1"); }, "removeNative(s:n1)"},
        {[&] { android->ReportAFEvent("af", values); }, "reportAFEvent(s:af,s:{\"level\":3})"},
        {[&] { android->ReportAdjustEvent("tok", std::nullopt); }, "reportAdjustEvent(s:tok,s:)"},
        {[&] {
             // A missing string map is sent as empty text, as the row above shows, whereas
             // ReportPublicProperty further down sends the word null for a missing object map.
             android->ReportAdjustEvent("tok", StringMap{{"k", "v"}});
         },
         "reportAdjustEvent(s:tok,s:{\"k\":\"v\"})"},
        {[&] { android->ReportAdjustRevenueEvent("rev", 0.99, "USD", std::nullopt); },
         "reportAdjustRevenueEvent(s:rev,d:0.99,s:USD,s:)"},
        {[&] { android->GetReportDeviceId(); }, "getReportDeviceId()"},
        {[&] { android->GetDistinctId(); }, "getDistinctId()"},
        {[&] { PierSDK::Agent().ReportEvent("ev", std::nullopt); }, "reportEvent(s:ev,s:{})"},
        {[&] { android->ReportPublicProperty(std::nullopt); }, "reportPublicProperty(s:null)"},
        {[&] { android->ReportDynamicPublicProperty(values); },
         "reportDynamicPublicProperty(s:{\"level\":3})"},
        {[&] { android->ReportUserProfile(values); }, "reportUserProfile(s:{\"level\":3})"},
        {[&] { android->ReportUserProfileOnce(values); }, "reportUserProfileOnce(s:{\"level\":3})"},
        {[&] { android->InitBilling(); }, "initBilling()"},
        {[&] {
             // Ids 1 and 2 went to the first two callbacks and 3 to the ad key AD_REWARD_3, so
             // this callback gets 4. Inserting a row that takes an id shifts the later numbers.
             android->QueryBillingProductList({"p1", "p2"}, PurchaseType::SUBS, Ignore());
         },
         "queryBillingProductList([p1|p2],i:1,s:4)"},
        {[&] { android->LaunchBilling("p1", PurchaseType::INAPP, Ignore()); }, "launchBilling(s:p1,i:0,s:5)"},
        {[&] { android->QueryPurchase(PurchaseType::INAPP, Ignore()); }, "queryPurchases(i:0,s:6)"},
        {[&] { android->VerifyPurchaseOrder("p1", "t1", "0.99", "USD", PurchaseType::INAPP, Ignore()); },
         "cpVerifyPurchaseToken(s:p1,s:t1,i:0,s:7)"},
        {[&] { android->QueryHistoryPurchased(PurchaseType::SUBS, Ignore()); },
         "queryHistoryProductId(i:1,s:8)"},
        {[&] { android->QueryUnConfirmDeliveryOrder(Ignore()); }, "queryUnConfirmDeliveryOrder(s:9)"},
        {[&] { android->ConfirmDeliveryOrder("o1"); }, "confirmDeliveryOrder(s:o1)"},
        {[&] { android->ShowApplovinMediationDebugger(); }, "showApplovinMediationDebugger()"},
        {[&] { android->GetGameData("slot", Ignore()); }, "getRestoreData(s:slot,s:10)"},
        {[&] { android->SaveGameData("slot", values, Ignore()); },
         "saveRestoreData(s:slot,s:{\"level\":3},s:11)"},
        {[&] { android->AddImpressionDataListener(Ignore()); }, "addImpressionDataListener(s:12)"},
        {[&] { android->GetMaxLoadAdEcpm(AdType::REWARD, "u1"); }, "getLoadMaxAdEcpm(i:32,s:u1)"},
        {[&] { android->RestartApp(); }, "restartApp()"},
        {[&] {
             android->GetExperimentData("exp", ExperimentType::Number_Experiment, std::nullopt, values,
                                        Ignore());
         },
         "getABResult(s:exp,i:1,s:null,s:{\"level\":3},s:13)"},
        {[&] {
             // Here the facade replaces the missing maps with empty ones, giving {} where the
             // direct call in the row above gives null.
             PierSDK::Agent().GetExperimentData("exp", ExperimentType::Function_Experiment, std::nullopt,
                                                std::nullopt, Ignore());
         },
         "getABResult(s:exp,i:0,s:{},s:{},s:14)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.java);
        row.call();
        // Reading the record also empties it, so each row is compared with its own call alone, and
        // an extra or missing Java call fails that row.
        EXPECT_EQ(JavaCalls(), std::vector<std::string>{row.java});
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    // These two ask the Android SDK nothing and register nothing.
    android->RestorePurchase(Ignore());
    android->RequestIDFA(Ignore());
    EXPECT_TRUE(JavaCalls().empty());
    // The last row took id 14, so getting 15 here shows that the two calls above used none.
    android->InitPierSDK(Ignore());
    EXPECT_EQ(JavaCalls(), std::vector<std::string>{"initPierSDK(s:15)"});
}

TEST_F(PierAndroidTest, AdFramesComeFromTheInterfaceGeometry) {
    // A canvas over the screen: world units are pixels from the bottom-left corner.
    auto* root = Engine::SceneObject::Create("UIRoot");
    root->AddComponent<Engine::UI::RectTransform>();
    root->AddComponent<Engine::UI::Canvas>();
    auto* node = Engine::SceneObject::Create("NativeFrame");
    node->SetParent(root);
    auto* rect = node->AddComponent<Engine::UI::RectTransform>();
    // With anchors and pivot at the corner, the anchored position is the rectangle's bottom-left
    // point, so its top edge is at 1299.6 + 200.4 = 1500.
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {100, 1299.6f};
    rect->sizeDelta = {600, 200.4f};

    auto frame = AdViewGeometry::Of(rect);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->topLeftY, 1500, 1e-3);
    EXPECT_NEAR(frame->bottomRightY, 1299.6, 1e-3);
    android->ConfigNativeView("n1", frame, false);
    // A null rectangle gives no frame: the native view request then makes no Java call, while the
    // banner request below still goes out with the full height, 1920.
    android->ConfigNativeView("n1", AdViewGeometry::Of(nullptr), false);
    android->ConfigBannerView(AdViewGeometry::Of(nullptr), false);
    EXPECT_EQ(JavaCalls(), (std::vector<std::string>{"configNativeView(s:n1,f:420.0,i:200,z:false)",
                                                     "configBannerView(f:1920.0)"}));
    EXPECT_NE(std::find(infos.begin(), infos.end(), "rectTransform can't be null!"), infos.end());
}

TEST_F(PierAndroidTest, ParamsAreLoggedInOrderWithEmptyNulls) {
    PierAndroid incomplete("com.vantor.commercetest.IncompleteUtils");
    infos.clear();
    incomplete.JavaCall("record", std::string("a"), 5, std::optional<std::string>());
    // Each parameter is followed by a semicolon, so the empty optional leaves two in a row at the
    // end.
    EXPECT_EQ(infos, std::vector<std::string>{"the params is:a;5;;"});
    incomplete.JavaCall("record", std::vector<std::string>{"x"}, true, 2.5);
    EXPECT_EQ(infos.at(1), "the params is:System.String[];True;2.5;");
}

TEST_F(PierAndroidTest, AFailedJavaCallIsAWarningAndTheDefaultResult) {
    // This Java class lacks some methods, returns the wrong kind from another and throws in a
    // third, which lets one object cover the different failures.
    PierAndroid incomplete("com.vantor.commercetest.IncompleteUtils");
    bool called = false;
    incomplete.InitPierSDK([&](const PierSDKResult&) { called = true; });
    EXPECT_FALSE(incomplete.AdIsReady(AdType::REWARD, "u1"));
    EXPECT_EQ(incomplete.GetMaxLoadAdEcpm(AdType::REWARD, "u1"), 0.0);  // wrong result kind
    EXPECT_EQ(incomplete.GetPierSDKConfig(), "");                       // a Java exception
    EXPECT_EQ(incomplete.GetCustomHost(), "");                          // null text
    EXPECT_EQ(incomplete.LaunchBilling("p1", PurchaseType::INAPP, Ignore()), "");
    EXPECT_TRUE(incomplete.IsTestServer());
    // Seven calls give five warnings: null text from GetCustomHost becomes an empty string without
    // one, and IsTestServer succeeds.
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_EQ(warnings[0].rfind("call java method:initPierSDK:", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("NoSuchMethodError"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("call java method:adIsReady:", 0), 0u);
    EXPECT_EQ(warnings[2].rfind("call java method:getLoadMaxAdEcpm:", 0), 0u);
    EXPECT_NE(warnings[3].find("config store broken"), std::string::npos) << warnings[3];
    EXPECT_EQ(warnings[4].rfind("call java method:launchBilling:", 0), 0u);
    // JNI forbids most calls while an exception is pending, so the bridge must have cleared each
    // failure before returning.
    EXPECT_FALSE(Java::ThreadEnv::Current()->ExceptionCheck());
    Pump(1);
    EXPECT_FALSE(called);

    PierAndroid missing("com.vantor.commercetest.Nowhere");
    // Cleared after construction so the count covers the call alone; a missing class is reported
    // when a method is called, not by a throw from the constructor.
    warnings.clear();
    EXPECT_FALSE(missing.IsTestServer());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("call java method:isTestServer:", 0), 0u);

    // The warnings follow the bridge's log switch.
    PierSDKLog::SetEnable(false);
    warnings.clear();
    EXPECT_FALSE(missing.IsTestServer());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PierAndroidTest, AnswersComeBackFromAJavaThreadOnTheMainThread) {
    std::vector<PierSDKResult> results;
    PierSDK::Agent().InitPierSDK([&](const PierSDKResult& r) {
        EXPECT_TRUE(Engine::MainThread::IsMainThread());
        results.push_back(r);
    });
    EXPECT_TRUE(results.empty());
    Pump(0.5);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(PierSDK::Agent().GetUserId(), 100001);
}

TEST_F(PierAndroidTest, PauseAndResumeReachTheHelper) {
    // The test changes the engine's state alone, so the two recorded calls show the link from the
    // runtime to the delegate, in order.
    Engine::Runtime::Get().SetPaused(true);
    Engine::Runtime::Get().SetPaused(false);
    EXPECT_EQ(JavaCalls(),
              (std::vector<std::string>{"onApplicationPause(z:true)", "onApplicationPause(z:false)"}));
}

// Uses the base fixture so that no platform or delegate is chosen in advance.
TEST_F(BridgeTest, TheFacadePicksTheDelegateOfTheReportedPlatform) {
    struct Case {
        Engine::AppPlatform platform;
        std::function<bool(PierDelegate*)> is;
    };
    for (const Case& c : std::vector<Case>{
             {Engine::AppPlatform::Android,
              [](PierDelegate* d) { return dynamic_cast<PierAndroid*>(d) != nullptr; }},
             {Engine::AppPlatform::IOS, [](PierDelegate* d) { return dynamic_cast<PierIOS*>(d) != nullptr; }},
             {Engine::AppPlatform::Desktop,
              [](PierDelegate* d) { return dynamic_cast<PierDesktop*>(d) != nullptr; }},
             {Engine::AppPlatform::Windows,
              [](PierDelegate* d) { return dynamic_cast<PierDesktop*>(d) != nullptr; }},
         }) {
        // Dropping the current delegate makes the facade choose again; otherwise the previous
        // case's object would answer for the new platform.
        PierSDK::SetDelegate(nullptr);
        Engine::Application::setPlatform(c.platform);
        EXPECT_TRUE(c.is(&PierSDK::GetInstance())) << static_cast<int>(c.platform);
    }
}

TEST_F(PierAndroidTest, EachRequestOfTheNativeFacesIsTraced) {
    auto file = dir_ / "trace.jsonl";
    ASSERT_TRUE(Engine::Trace::Open(file.string()));
    android->PlayAd(AdType::REWARD, "u1", "s",
                    std::make_shared<DefaultAdListener>([](AdListenerMethodName) {}));
    android->ReportEvent("buy", ObjectMap{{"purchaseToken", std::string("tok-secret-1234567890")}});
    PierIOS ios;
    ios.PreLoadAd({"u1", "u2"}, {}, {});
    Engine::Trace::Close();

    std::vector<Engine::Json> native;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Parsing with exceptions off yields a discarded value for a bad line, which the is_object
        // test then skips.
        auto j = Engine::Json::parse(line, nullptr, false);
        if (j.is_object() && j.value("kind", "") == "native") native.push_back(j);
    }
    ASSERT_EQ(native.size(), 3u);
    EXPECT_EQ(native[0]["method"], "playAd");
    // This is the first id handed out in the test, so the key ends in 1.
    EXPECT_EQ(native[0]["args"], Engine::Json::parse(R"([32, "u1", "s", "AD_REWARD_1"])"));
    EXPECT_EQ(native[1]["method"], "reportEvent");
    EXPECT_EQ(native[1].dump().find("tok-secret-1234567890"), std::string::npos) << native[1].dump();
    EXPECT_EQ(native[2]["method"], "preLoadAd");
    // The iOS face passes each list as one comma-joined text, so an empty list is an empty string.
    EXPECT_EQ(native[2]["args"], Engine::Json::parse(R"(["u1,u2", "", ""])"));
}
