/*
 * These tests pin down how GlobalMessageManager keys, stores and delivers messages. A key is made
 * of an enumeration's declared type name and its value name, and under each key subscribers are
 * called in the order they registered. Typed messages (RegistMsg, SendMsg) and simple ones
 * carrying a std::any (RegistSimpleMsg, SendSimpleMsg) are separate channels. The manager's state
 * is static, so the fixture empties it around each test and records callback names in calls and
 * log lines in logs. The later tests change the subscriber list, or throw, while a send is
 * running.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "libbase/GlobalMessageManager.h"
#include "libbase/NetMessageMgr.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

using namespace Qor::EventSystem::EventDispatcher;
using NetMsgType = NetMessageMgr::NetMsgType;

namespace {
// Unnamed is left out of the name table below, so KeyOf has to fall back to its number and gives
// "7".
struct PatchManagerLike {
    enum class DownloadEvent { BeginDownloadWebFiles = 0, Finished = 1, Unnamed = 7 };
};
// Same value names and numbers as NetMsgType, another enumeration.
enum class Twin { Login = 0, Offline = 1 };

struct Receiver : IMsgReceiver {};
struct Sender : IMsgSender {};
struct Progress : AEventArgs {
    float value = 0;
};
}  // namespace

QOR_ENUM_NAMES(PatchManagerLike::DownloadEvent, "PatchManager+DownloadEvent",
               {PatchManagerLike::DownloadEvent::BeginDownloadWebFiles, "BeginDownloadWebFiles"},
               {PatchManagerLike::DownloadEvent::Finished, "Finished"})
QOR_ENUM_NAMES(Twin, "Tests.Twin", {Twin::Login, "Login"}, {Twin::Offline, "Offline"})

namespace {

using Callback = GlobalMessageManager::MsgCallback;
using SimpleCallback = GlobalMessageManager::SimpleMsgCallback;

class MessagesTest : public ::testing::Test {
  protected:
    // ClearAll runs before the log handler is added, so logs holds only what is reported after the
    // manager was emptied.
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        GlobalMessageManager::ClearAll();
        // Each entry is the level name, a colon and the text, so one string comparison checks the
        // level and the message together.
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
    }
    // The log handler and the callbacks from Track capture this fixture, so both are dropped
    // before it is destroyed.
    void TearDown() override {
        Engine::Log::messageReceived().Clear();
        GlobalMessageManager::ClearAll();
    }
    // A subscriber that writes its name into calls.
    Callback Track(const std::string& name) {
        // A copy of the returned callback compares equal to it. Tests that need a duplicate or a
        // removal therefore keep the result in a variable and pass that same variable again.
        return Callback([this, name](const std::shared_ptr<AEventArgs>&) { calls.push_back(name); });
    }
    // The arguments are null here, so a callback reached through Send must not dereference them.
    void Send(NetMsgType t) { GlobalMessageManager::SendMsg(&sender, t, nullptr); }

    // Two receivers make it visible where the receiver counts: it does when duplicates are
    // refused, but not on removal.
    Receiver r, s;
    Sender sender;
    std::vector<std::string> calls, logs;
};

TEST_F(MessagesTest, KeysAreDeclaredTypeAndValueNames) {
    auto k = GlobalMessageManager::KeyOf(PatchManagerLike::DownloadEvent::BeginDownloadWebFiles);
    EXPECT_EQ(k.type, "PatchManager+DownloadEvent");
    EXPECT_EQ(k.value, "BeginDownloadWebFiles");
    EXPECT_EQ(GlobalMessageManager::KeyOf(PatchManagerLike::DownloadEvent::Unnamed).value, "7");
    EXPECT_EQ(GlobalMessageManager::KeyOf(NetMsgType::Offline).type,
              "Qor.EventSystem.EventDispatcher.NetMessageMgr+NetMsgType");

    // Both registrations use the value name Login and the same receiver. Only the type part of the
    // key differs, and that is enough to keep the Twin subscriber out of the NetMsgType send.
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("net"));
    GlobalMessageManager::RegistMsg(&r, Twin::Login, Track("twin"));
    Send(NetMsgType::Login);
    EXPECT_EQ(calls, (std::vector<std::string>{"net"}))
        << "equal numbers and names of two enumerations never share";
}

TEST_F(MessagesTest, TypedArgumentsReachSubscribersInRegistrationOrder) {
    // The start value -1 differs from both Progress's default 0 and the 0.5 sent, so a callback
    // that never ran or a failed Parse would show.
    float seen = -1;
    GlobalMessageManager::RegistMsg(&r, PatchManagerLike::DownloadEvent::BeginDownloadWebFiles,
                                    Callback([&](const std::shared_ptr<AEventArgs>& a) {
                                        calls.push_back("first");
                                        if (auto p = AEventArgs::Parse<Progress>(a)) seen = p->value;
                                    }));
    GlobalMessageManager::RegistMsg(&r, PatchManagerLike::DownloadEvent::BeginDownloadWebFiles,
                                    Track("second"));
    auto args = std::make_shared<Progress>();
    args->value = 0.5f;
    GlobalMessageManager::SendMsg(&sender, PatchManagerLike::DownloadEvent::BeginDownloadWebFiles, args);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_FLOAT_EQ(seen, 0.5f);
    // Parse checks the real type of the object: asking a Progress for LoginArgs gives a null
    // pointer, not a wrong cast.
    EXPECT_FALSE(AEventArgs::Parse<NetMessageMgr::LoginArgs>(args));
}

TEST_F(MessagesTest, UnknownMessagesAndDuplicatesAndNullCallbacks) {
    Send(NetMsgType::Offline);
    EXPECT_TRUE(logs.empty()) << "a send nobody registered for logs nothing";

    Callback c = Track("c");
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, c);
    // The same receiver, key and callback again: the second registration is refused with a log
    // line, and the send that follows reaches c once.
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, c);
    EXPECT_EQ(logs, (std::vector<std::string>{"Log: 该监听已经被注册..."}));
    Send(NetMsgType::Login);
    EXPECT_EQ(calls.size(), 1u);
    // A different receiver makes it a new entry, so c now stands in the list twice and one send
    // calls it two times.
    GlobalMessageManager::RegistMsg(&s, NetMsgType::Login, c);
    calls.clear();
    Send(NetMsgType::Login);
    EXPECT_EQ(calls.size(), 2u) << "the same callback once per receiver";

    logs.clear();
    // A null callback is logged and ignored both when registering and when removing, with the same
    // text in the typed and the simple channel.
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, nullptr);
    GlobalMessageManager::RemoveSimpleMsg(&r, NetMsgType::Login, nullptr);
    EXPECT_EQ(logs, (std::vector<std::string>{"Log: 消息监听回调为空...", "Log: 消息监听回调为空..."}));
}

TEST_F(MessagesTest, RemoveTakesEveryEqualCallbackAndWarnsForUnknownKeys) {
    Callback c = Track("c");
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, c);
    GlobalMessageManager::RegistMsg(&s, NetMsgType::Login, c);
    GlobalMessageManager::RegistMsg(&s, NetMsgType::Login, Track("other"));
    // Removal matches by callback alone. Though r is passed, the entry made for s goes as well,
    // and just "other" is left.
    GlobalMessageManager::RemoveMsg(&r, NetMsgType::Login, c);
    Send(NetMsgType::Login);
    EXPECT_EQ(calls, (std::vector<std::string>{"other"})) << "receivers are not compared on removal";

    // The two lookups fail at different levels. No Twin message was ever registered, which gives a
    // Warning; the NetMsgType type is known through Login, but its value Offline is not, which
    // gives a plain Log.
    GlobalMessageManager::RemoveMsg(&r, Twin::Login, c);
    GlobalMessageManager::RemoveMsg(&r, NetMsgType::Offline, c);
    EXPECT_EQ(logs, (std::vector<std::string>{"Warning: 要移除的消息从未被注册...",
                                              "Log: 要移除的消息从未被注册..."}));
}

TEST_F(MessagesTest, ChannelsAreSeparateAndClearByValueKeepsOtherValues) {
    std::vector<std::string> simple;
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("typed login"));
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Offline, Track("typed offline"));
    // any_cast throws std::bad_any_cast unless the value is a std::string, so simple sends of
    // Login must pass exactly that type and not a literal. The Offline subscriber ignores its
    // value and can be sent the int 0.
    GlobalMessageManager::RegistSimpleMsg(&r, NetMsgType::Login, SimpleCallback([&](const std::any& v) {
        simple.push_back(std::any_cast<std::string>(v));
    }));
    GlobalMessageManager::RegistSimpleMsg(
        &r, NetMsgType::Offline, SimpleCallback([&](const std::any&) { simple.push_back("offline"); }));

    GlobalMessageManager::SendSimpleMsg(&sender, NetMsgType::Login, std::string("hello"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(simple, (std::vector<std::string>{"hello"}));
    Send(NetMsgType::Login);
    EXPECT_EQ(simple.size(), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"typed login"}));

    // Despite the name, this clears one value and not the whole enumeration: Login loses its
    // subscribers in both channels, while Offline keeps its own in both.
    GlobalMessageManager::ClearByEnumType(NetMsgType::Login);
    calls.clear();
    simple.clear();
    Send(NetMsgType::Login);
    GlobalMessageManager::SendSimpleMsg(&sender, NetMsgType::Login, std::string("gone"));
    Send(NetMsgType::Offline);
    GlobalMessageManager::SendSimpleMsg(&sender, NetMsgType::Offline, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"typed offline"}));
    EXPECT_EQ(simple, (std::vector<std::string>{"offline"}));
}

TEST_F(MessagesTest, ASendCallsTheSubscribersCountedAtItsStart) {
    Callback d = Track("D");
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Callback([&](const std::shared_ptr<AEventArgs>&) {
        calls.push_back("A");
        // D joins the list during the first send, after the count of three was taken, so it waits
        // for the next one. In the second send A registers d again, which is refused as a
        // duplicate, and the list stays at four.
        GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, d);
    }));
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("B"));
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("C"));
    Send(NetMsgType::Login);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));
    calls.clear();
    Send(NetMsgType::Login);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(MessagesTest, RemovingDuringASendSkipsOnlyTheRemoved) {
    Callback b = Track("B");
    // self is declared before it is assigned so that the lambda can capture it by reference and
    // later pass its own callback to RemoveMsg.
    Callback self;
    self = Callback([&](const std::shared_ptr<AEventArgs>&) {
        calls.push_back("A");
        GlobalMessageManager::RemoveMsg(&r, NetMsgType::Login, self);  // itself
        GlobalMessageManager::RemoveMsg(&r, NetMsgType::Login, b);     // a later one
    });
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, self);
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, b);
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("C"));
    Send(NetMsgType::Login);
    // B is gone before its turn and is not called. C is still reached once, although two entries
    // ahead of it were removed while the send was running.
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "C"}));

    GlobalMessageManager::RegistMsg(&r, NetMsgType::Offline,
                                    Callback([&](const std::shared_ptr<AEventArgs>&) {
                                        calls.push_back("clear");
                                        // Emptying the manager from inside a callback ends the
                                        // delivery: the subscriber behind this one is not called,
                                        // and the send returns normally.
                                        GlobalMessageManager::ClearAll();
                                    }));
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Offline, Track("after clear"));
    calls.clear();
    Send(NetMsgType::Offline);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear"}));
}

TEST_F(MessagesTest, ACallbackExceptionEndsTheSend) {
    // The exception passes through SendMsg to the sender, and the subscribers behind the throwing
    // one are not called for that message.
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Callback([](const std::shared_ptr<AEventArgs>&) {
        throw std::runtime_error("boom");
    }));
    GlobalMessageManager::RegistMsg(&r, NetMsgType::Login, Track("later"));
    EXPECT_THROW(Send(NetMsgType::Login), std::runtime_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessagesTest, NetMessageMgrListensForLogin) {
    // SetUp has emptied the manager, so an instance left from earlier would have lost its
    // registration. Releasing it makes Instance build a new one, whose Init registers again.
    NetMessageMgr::Release();
    NetMessageMgr* mgr = NetMessageMgr::Instance();
    // Binding the same object and method gives an equal callback, so the duplicate message proves
    // that the listener was already there.
    GlobalMessageManager::RegistMsg(mgr, NetMsgType::Login, Callback::Bind(mgr, &NetMessageMgr::OnMsgLogin));
    EXPECT_EQ(logs, (std::vector<std::string>{"Log: 该监听已经被注册..."})) << "Init registered OnMsgLogin";
    EXPECT_NO_THROW(GlobalMessageManager::SendMsg(&sender, NetMsgType::Login,
                                                  std::make_shared<NetMessageMgr::LoginArgs>()));
}

}  // namespace
