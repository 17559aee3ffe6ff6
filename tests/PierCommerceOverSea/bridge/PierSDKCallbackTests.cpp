/*
 * Tests the dispatcher that turns posted text messages into callbacks. A callback is bound first
 * and yields an id; a message then starts with that id, followed by fields separated by '|', and
 * the next frame parses it, queues an action and runs it. Result callbacks get a code, data and a
 * message, while ad listeners get an event name. The rest covers bad input, throwing callbacks,
 * queue order, masked tokens and the dispatcher's life across scene loads.
 */
#include <stdexcept>

#include "BridgeFixture.h"
#include "PierCommerceOverSea/DefaultAdListener.h"
#include "platform/engine/SceneObject.h"

using Pier::AdListenerMethodName;
using Pier::PierSDKResult;

namespace {

class DispatcherTest : public BridgeTest {
  protected:
    // Registers a result callback that records what it receives.
    std::string Bind() {
        // Each call registers another callback under a new id, and they all append to the same
        // results.
        return dispatcher->BindCallBack([this](const PierSDKResult& r) { results.push_back(r); });
    }
    std::vector<PierSDKResult> results;
};

TEST_F(DispatcherTest, ResultMessagesBecomeResultsInTheNextFrame) {
    struct Case {
        std::string tail;  // the message after the call id
        bool success;
        std::string data;
        std::string msg;
    };
    // The fields after the id are code, data and message. Code 1 alone means success, so 0, 2, -1
    // and a missing code all give false. Missing or empty data becomes "{}", while any valid JSON,
    // even the bare number 3, passes unchanged.
    const std::vector<Case> cases = {
        {"", false, "{}", ""},   // a lone call id
        {"|1", true, "{}", ""},  // code only
        {"|0|{\"a\":1}|m", false, "{\"a\":1}", "m"},
        {"|2|[]|", false, "[]", ""},
        {"|-1|3|x", false, "3", "x"},
        {"|1||empty", true, "{}", "empty"},        // an empty data field
        {"|1|{}|m|fifth|sixth", true, "{}", "m"},  // fields after the fourth are ignored
        {"|1|{\"a\":\"x|y\"}|m", true, "{\"data\":\"{\\\"a\\\":\\\"x\"}", "y\"}"},  // '|' inside data cuts it
        {"| 1 |{}|", true, "{}", ""},  // the integer parse allows blanks
        {"|+1|{}|", true, "{}", ""},   // and a sign
    };
    for (auto& c : cases) {
        results.clear();
        // Binding again for each case means the id differs each time, so the tail is added to
        // whatever id was returned.
        std::string id = Bind();
        Send(id + c.tail);
        EXPECT_TRUE(results.empty()) << "never before the frame";
        Frame();
        ASSERT_EQ(results.size(), 1u) << c.tail;
        EXPECT_EQ(results[0].success, c.success) << c.tail;
        EXPECT_EQ(results[0].data, c.data) << c.tail;
        EXPECT_EQ(results[0].msg, c.msg) << c.tail;
    }
}

// Text that fails to parse is not dropped: it becomes the value of a single "data" member, with
// quotes and backslashes escaped, so a callback can parse what it gets.
TEST_F(DispatcherTest, DataThatIsNotJsonArrivesWrappedAsAProperJsonString) {
    for (std::string raw : {std::string("abc"), std::string("say \"hi\" \\ back"), std::string("{broken")}) {
        results.clear();
        int errorsBefore = Count(Engine::LogType::Error);
        // The code still decides success; bad data costs one logged error and does not stop the
        // delivery.
        Send(Bind() + "|1|" + raw + "|");
        Frame();
        ASSERT_EQ(results.size(), 1u);
        Engine::Json wrapped = results[0].DataToJsonData();  // JSON, whatever the text held
        ASSERT_TRUE(wrapped.is_object());
        EXPECT_EQ(wrapped.size(), 1u);
        EXPECT_EQ(wrapped.at("data"), raw);
        EXPECT_EQ(Count(Engine::LogType::Error), errorsBefore + 1) << "one parser error logged";
    }
}

TEST_F(DispatcherTest, IdsAreSharedByResultsAndAdListenersAndAnswersRepeat) {
    EXPECT_EQ(Bind(), "1");
    auto listener = std::make_shared<Pier::DefaultAdListener>([](AdListenerMethodName) {});
    // The ad key holds the type name and the next number of the shared counter, here 2 after the
    // result id 1.
    EXPECT_EQ(dispatcher->BindAdCallBack(listener, "REWARD"), "AD_REWARD_2");
    EXPECT_EQ(Bind(), "3");
    // A null callback gets the id that messages treat as invalid and uses up no number, so the
    // next binding is 4.
    EXPECT_EQ(dispatcher->BindCallBack(nullptr), "-1") << "nothing registered for a null callback";
    EXPECT_EQ(Bind(), "4");

    // A binding is not removed by its first answer. Purchases rely on this, as they answer several
    // times under one id.
    Send("1|1|{\"n\":1}|");
    Send("1|0|{\"n\":2}|");
    Frame();
    ASSERT_EQ(results.size(), 2u) << "a second message with the same id runs the callback again";
    EXPECT_EQ(results[0].data, "{\"n\":1}");
    EXPECT_EQ(results[1].data, "{\"n\":2}");
}

TEST_F(DispatcherTest, AdEventsReachTheListenerByNameAndAnythingElseIsClosed) {
    std::vector<AdListenerMethodName> events;
    auto listener =
        std::make_shared<Pier::DefaultAdListener>([&](AdListenerMethodName m) { events.push_back(m); });
    std::string key = dispatcher->BindAdCallBack(listener, "INTERSTITIAL");
    EXPECT_EQ(key, "AD_INTERSTITIAL_1");
    // Names must match exactly, including case. The last three, among them the empty one, match no
    // event and count as closed, which makes four OnAdClosed with the real one.
    for (const char* name : {"OnAdLoaded", "OnAdLoadFailed", "OnAdShowFailed", "OnAdRewarded", "OnAdShowed",
                             "OnAdClicked", "OnAdClosed", "OnAdClose", "onadloaded", ""})
        Send(key + "|" + name);
    Send(key);  // no event name: dropped without a word
    Frame();
    EXPECT_EQ(events, (std::vector<AdListenerMethodName>{
                          AdListenerMethodName::OnAdLoaded, AdListenerMethodName::OnAdLoadFailed,
                          AdListenerMethodName::OnAdShowFailed, AdListenerMethodName::OnAdRewarded,
                          AdListenerMethodName::OnAdShowed, AdListenerMethodName::OnAdClicked,
                          AdListenerMethodName::OnAdClosed, AdListenerMethodName::OnAdClosed,
                          AdListenerMethodName::OnAdClosed, AdListenerMethodName::OnAdClosed}));
    EXPECT_EQ(Count(Engine::LogType::Error), 0);
}

TEST_F(DispatcherTest, InvalidUnknownAndMalformedMessagesAreDroppedWithTheirLogs) {
    std::string id = Bind();
    Send("-1|1|{}|");
    Send("99|1|{}|");
    // A code that is present must be a whole decimal number within 32 bits. The empty code in the
    // last message fails too, although a message with no code field at all is accepted as a
    // failure.
    Send(id + "|one|{}|");          // not a decimal code
    Send(id + "|99999999999|{}|");  // beyond 32 bits
    Send(id + "|+-1|{}|");
    Send(id + "||{}|");
    Frame();
    // A second frame shows that none of the rejected messages left an action behind to run late.
    Frame();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(Count(Engine::LogType::Log, "The callId -1 is invalid!"), 1);
    EXPECT_EQ(Count(Engine::LogType::Error, "not find call-> 99"), 1);
    EXPECT_EQ(Count(Engine::LogType::Exception), 4) << "the engine's message delivery logs the parse errors";
    EXPECT_EQ(dispatcher->QueuedActions(), 0u);
}

TEST_F(DispatcherTest, ACallbackThatThrowsLeavesTheRestForTheNextFrameInOrder) {
    std::vector<int> ran;
    // The action has to leave the queue before it runs: if it stayed there after throwing, the
    // next frame would run it again and the later two would never get their turn.
    std::string a = dispatcher->BindCallBack([&](const PierSDKResult&) {
        ran.push_back(1);
        throw std::runtime_error("game code failed");
    });
    std::string b = dispatcher->BindCallBack([&](const PierSDKResult&) { ran.push_back(2); });
    std::string c = dispatcher->BindCallBack([&](const PierSDKResult&) { ran.push_back(3); });
    Send(a + "|1");
    Send(b + "|1");
    Send(c + "|1");
    // All three messages arrive in this frame, but the exception ends the drain after the first
    // action.
    Frame();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(Count(Engine::LogType::Exception, "game code failed"), 1);
    Frame();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(DispatcherTest, ActionsQueuedWhileDrainingRunInTheSameDrain) {
    std::vector<std::string> order;
    dispatcher->Enquene([&] {
        order.push_back("first");
        // Adds to the queue while it is being drained. The new action goes to the back, behind
        // "second", and the drain continues until the queue is empty instead of stopping at the
        // actions it started with.
        Pier::PierSDKCallback::SetEnquene([&] { order.push_back("queued by first"); });
    });
    dispatcher->Enquene([&] { order.push_back("second"); });
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "queued by first"}));
}

TEST_F(DispatcherTest, ThePlatformCallbackLineMasksPurchaseTokens) {
    Send(Bind() + "|1|{\"orderId\":\"o1\",\"purchaseToken\":\"tok-SECRET\"}|ok");
    Frame();
    ASSERT_EQ(results.size(), 1u);
    // Masking applies to what is written out, meaning the log line and ToString, and must leave
    // the data itself intact because verifying a purchase needs the token.
    EXPECT_NE(results[0].data.find("tok-SECRET"), std::string::npos) << "the game still gets its token";
    EXPECT_EQ(Count(Engine::LogType::Log, "the platform callback:"), 1);
    for (auto& l : logs) EXPECT_EQ(l.text.find("tok-SECRET"), std::string::npos) << l.text;
    EXPECT_EQ(results[0].ToString().find("tok-SECRET"), std::string::npos);
}

TEST_F(DispatcherTest, LogsOnlyWhileEnabled) {
    Pier::PierSDKLog::SetEnable(false);
    // These would normally write one plain line for the invalid id and one error for the unknown
    // id.
    Send("-1");
    Send("77|1");
    Frame();
    EXPECT_TRUE(logs.empty());
}

TEST_F(DispatcherTest, PauseAndResumeReachTheFacadesDelegate) {
    // Drops whatever the set-up made the facade call, so that the pause calls stand alone.
    delegate->calls.clear();
    Engine::Runtime::Get().SetPaused(true);
    Engine::Runtime::Get().SetPaused(false);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"OnApplicationPause true", "OnApplicationPause false"}));
}

TEST_F(DispatcherTest, TheDispatcherSurvivesSceneLoads) {
    Engine::Runtime::Get().LoadScene("Next");
    // Lets a frame pass so that anything the scene load removes is really gone before the search.
    Frame();
    ASSERT_NE(Engine::SceneObject::Find("PierSDKCallback"), nullptr);
    EXPECT_EQ(Pier::PierSDKCallback::Instance(), dispatcher);
}

}  // namespace
