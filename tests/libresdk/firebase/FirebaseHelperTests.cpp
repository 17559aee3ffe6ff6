/*
 * Drives the helper through a scripted backend: a test queues replies, calls the helper, steps
 * engine frames so the replies are delivered, then compares the backend's recorded calls, the
 * callbacks and the captured log lines. Init covers the dependency check, messaging and analytics,
 * while InitFuncs covers remote configuration and the installations token and works without Init.
 * The engine runtime, the backend, the log listeners and the log level are shared state that the
 * fixture sets up and puts back around each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "libbase/DebugUtils.h"
#include "libresdk/FirebaseHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"
#include "platform/firebase/FirebaseClient.h"
#include "platform/firebase/MessagingError.h"
#include "platform/firebase/TestFirebaseBackend.h"

using Firebase::TestFirebaseBackend;
using Qor::SDK::ObjectMap;
using Qor::SDK::FirebaseHelper::FirebaseHelper;
using Qor::SDK::FirebaseHelper::IFirebaseCallbacks;
using Qor::Utils::DebugUtils;
namespace fs = std::filesystem;

namespace {

// Records the arguments of each callback in order. Comparing a whole vector therefore checks the
// number of calls as well as their values.
struct Callbacks : IFirebaseCallbacks {
    std::vector<bool> fetches;
    std::vector<std::pair<bool, std::string>> tokens;
    void OnRemoteFetchFinish(bool success) override { fetches.push_back(success); }
    void OnFirebaseTokenFinished(bool success, const std::string& token) override {
        tokens.emplace_back(success, token);
    }
};

class FirebaseHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        // The level is static and outlives the fixture, so the old value is kept for TearDown.
        savedLevel = DebugUtils::LogLevel;
        DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Info;
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                lines.push_back({t, m});
            });
        // The fixture shares ownership of the backend with the client, so tests can queue replies
        // and read recorded calls through this pointer. It is installed before the helper is
        // obtained.
        backend = std::make_shared<TestFirebaseBackend>();
        Firebase::FirebaseClient::SetBackend(backend);
        helper = FirebaseHelper::Instance();
        callbacks = std::make_shared<Callbacks>();
    }
    void TearDown() override {
        // The runtime is reset while the backend is still installed. The listener goes after both,
        // as it captures this fixture, which must still exist for any line logged until then.
        Engine::Runtime::Get().Reset();
        Firebase::FirebaseClient::SetBackend(nullptr);
        Engine::Log::messageReceived().Clear();
        DebugUtils::LogLevel = savedLevel;
        Engine::Log::setEcho(true);
    }
    // Asynchronous replies are handled as frames pass, so results may be checked only after
    // stepping. The default of four is enough for the chained steps in these tests.
    static void Frames(int n = 4) {
        for (int i = 0; i < n; ++i) Engine::Runtime::Get().Step(1.0 / 60);
    }
    // Runs Init through to its answer. The pointer is copied into the callback, so the optional it
    // points to must live until the callback has run; null means that the caller doesn't need the
    // outcome.
    void InitHelper(std::optional<bool>* ended = nullptr) {
        helper->Init([ended](bool ok) {
            if (ended) *ended = ok;
        });
        Frames();
    }
    // The whole line must match, prefix and trailing spaces included.
    bool Logged(const std::string& text) const {
        for (auto& [t, m] : lines)
            if (m == text) return true;
        return false;
    }
    // Index of the first line equal to text, or -1.
    int LineOf(const std::string& text) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].second == text) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> ParamNames(size_t event) const {
        std::vector<std::string> names;
        // at() throws when fewer events were recorded, so a missing event fails the test instead
        // of reading past the end.
        for (auto& p : backend->events.at(event).parameters) names.push_back(p.Name());
        return names;
    }

    // Level and text of each message, in the order of logging; the order tests rely on that.
    std::vector<std::pair<Engine::LogType, std::string>> lines;
    DebugUtils::DebugLogLevel savedLevel{};
    std::shared_ptr<TestFirebaseBackend> backend;
    // A plain pointer that the fixture doesn't delete. A test that calls DestroySelf must not use
    // it afterwards.
    FirebaseHelper* helper = nullptr;
    std::shared_ptr<Callbacks> callbacks;
};

TEST_F(FirebaseHelperTest, EventsBeforeASuccessfulInitAreDropped) {
    ObjectMap data{{"coins", 10LL}};
    EXPECT_FALSE(helper->AddAction("early", data));
    std::vector<Firebase::Parameter> list;
    EXPECT_FALSE(helper->AddAction("early", list));
    // An accepted call appends distinct_id to the caller's own list, so an empty list shows that
    // the drop happens before that step.
    EXPECT_TRUE(list.empty()) << "a dropped event leaves the caller's list alone";
    EXPECT_TRUE(backend->events.empty());

    std::optional<bool> ended;
    InitHelper(&ended);
    // An optional tells "called with false" from "not called": an empty one equals neither true
    // nor false.
    ASSERT_EQ(ended, true);
    EXPECT_TRUE(helper->InitOK());
    EXPECT_TRUE(backend->collectionEnabled);
    EXPECT_TRUE(helper->AddAction("later", data));
    ASSERT_EQ(backend->events.size(), 1u);
    EXPECT_EQ(backend->events[0].name, "later");
}

TEST_F(FirebaseHelperTest, FailedDependencyCheckLeavesMessagingAndAnalyticsOff) {
    using R = TestFirebaseBackend::Reply<Firebase::DependencyStatus>;
    // The first case answers with a bad status. A failed or cancelled check brings no status at
    // all and is reported as UnavailableOther.
    struct Case {
        R reply;
        const char* status;
    } cases[] = {
        {R::Ok(Firebase::DependencyStatus::UnavailableUpdaterequired), "UnavailableUpdaterequired"},
        {R::Fail(0, "check crashed"), "UnavailableOther"},
        {R::Cancel(), "UnavailableOther"},
    };
    for (auto& c : cases) {
        // One reply is queued for each round, and Init runs again on the same helper, so an
        // earlier failure must not keep it from asking again.
        backend->dependencyReplies.push_back(c.reply);
        lines.clear();
        std::optional<bool> ended;
        InitHelper(&ended);
        EXPECT_EQ(ended, false) << c.status;
        EXPECT_FALSE(helper->InitOK());
        std::string want =
            std::string("[FirebaseHelper]Could not resolve all Firebase dependencies: ") + c.status;
        int at = LineOf(want);
        // Stops the test when the line is missing, because -1 would be used as an index just
        // below.
        ASSERT_GE(at, 0) << want;
        EXPECT_EQ(lines[at].first, Engine::LogType::Error);
        // No topic and no permission request: messaging must not be touched before the
        // dependencies are known to be available.
        EXPECT_TRUE(backend->topics.empty());
        EXPECT_EQ(backend->permissionRequests, 0);
        EXPECT_FALSE(helper->App());
        ObjectMap data{{"coins", 1LL}};
        EXPECT_FALSE(helper->AddAction("e", data));
    }
}

TEST_F(FirebaseHelperTest, SuccessfulInitSetsUpMessagingInOrder) {
    lines.clear();
    std::optional<bool> ended;
    helper->Init([&](bool ok) {
        ended = ok;
        // The callback puts a marker among the log lines, so its moment can be compared with
        // theirs.
        lines.push_back({Engine::LogType::Log, "<onInitEnd>"});
    });
    EXPECT_TRUE(Logged("[FirebaseHelper]FirebaseHelper.Init Enter"));
    // Init returns before the outcome is known; callers have to wait for the callback.
    EXPECT_FALSE(ended) << "the dependency check answers later";
    Frames();
    ASSERT_EQ(ended, true);
    EXPECT_EQ(backend->topics, (std::vector<std::string>{"FirebaseHelper"}));
    EXPECT_EQ(backend->permissionRequests, 1);
    EXPECT_EQ(helper->GetMessagingToken(), backend->defaultMessagingToken);
    ASSERT_TRUE(helper->App());
    EXPECT_EQ(helper->App()->Name, "[DEFAULT]");
    // The callback comes before the three messaging requests have ended, so the messaging token
    // can't be relied on inside it.
    std::vector<std::string> order = {"[FirebaseHelper]Firebase Messaging Initialized",
                                      "[FirebaseHelper]FirebaseHelper.Init OK",
                                      "<onInitEnd>",
                                      "[FirebaseHelper]SubscribeAsync completed",
                                      "[FirebaseHelper]RequestPermissionAsync completed",
                                      "[FirebaseHelper]Messaging token request ended",
                                      "[FirebaseHelper]GetTokenAsync completed"};
    // Starts below the first index so that a match at 0 counts. Each line must come strictly later
    // than the one before, while other lines may lie between them. A missing line gives -1 and
    // fails too.
    int last = -1;
    for (auto& l : order) {
        int at = LineOf(l);
        EXPECT_GT(at, last) << l;
        last = at;
    }
}

TEST_F(FirebaseHelperTest, MessagingFailuresAreLoggedPerInnerError) {
    using V = TestFirebaseBackend::Reply<void>;
    // An aggregate that is itself passed as an inner error. The log must unpack both levels to
    // reach the two real causes.
    auto inner = std::make_exception_ptr(Firebase::AggregateError(
        {std::make_exception_ptr(Firebase::FirebaseException(
             static_cast<int>(Firebase::MessagingError::InvalidTopicName), "bad topic")),
         std::make_exception_ptr(std::runtime_error("socket closed"))}));
    backend->subscribeReplies.push_back(V::Fail({inner}));
    backend->permissionReplies.push_back(V::Cancel());
    backend->messagingTokenReplies.push_back(TestFirebaseBackend::Reply<std::string>::Fail(
        static_cast<int>(Firebase::MessagingError::NoRegistrationToken), "no token"));
    InitHelper();
    EXPECT_TRUE(helper->InitOK()) << "messaging failures do not undo the start-up";
    int at = LineOf("[FirebaseHelper]SubscribeAsync encounted an error.");
    ASSERT_GE(at, 0);
    // A Firebase error is written with the name of its code, while another exception gives only
    // its own text, without the helper's prefix.
    EXPECT_EQ(lines.at(at + 1).second, "[FirebaseHelper]Error.InvalidTopicName: bad topic");
    EXPECT_EQ(lines.at(at + 2).second, "socket closed");
    EXPECT_TRUE(Logged("[FirebaseHelper]RequestPermissionAsync canceled."));
    EXPECT_TRUE(Logged("[FirebaseHelper]GetTokenAsync encounted an error."));
    EXPECT_TRUE(Logged("[FirebaseHelper]Error.NoRegistrationToken: no token"));
    // The failed request leaves the token empty; there is no other sign of it in the getter.
    EXPECT_EQ(helper->GetMessagingToken(), "");
}

// The filter goes by the exact type stored in the map: 64-bit integers, doubles and strings pass,
// and the bool and the empty value are dropped along with the two marked below. Nothing reports a
// dropped entry, so callers must store numbers as 64-bit.
TEST_F(FirebaseHelperTest, MapConversionKeepsOnly64BitNumbersAndTexts) {
    InitHelper();
    helper->SetDistinctID(std::string("user-7"));
    ObjectMap data;
    data["level"] = 3;  // 32-bit: left out
    data["coins"] = 10LL;
    data["name"] = std::string("Ann");
    data["flag"] = true;
    data["ratio"] = 0.5f;  // single precision: left out
    data["nothing"] = std::any();
    data["score"] = 2.25;
    // long and long long are distinct types to std::any even when both have 64 bits, so each needs
    // its own check in the conversion.
    data["id"] = 12L;
    ASSERT_TRUE(helper->AddAction("level_end", data));
    ASSERT_EQ(backend->events.size(), 1u);
    // The names come in insertion order, not sorted, which would put id before name. The distinct
    // id is added last.
    EXPECT_EQ(ParamNames(0), (std::vector<std::string>{"coins", "name", "score", "id", "distinct_id"}));
    auto& p = backend->events[0].parameters;
    EXPECT_EQ(p[0], Firebase::Parameter("coins", std::int64_t{10}));
    EXPECT_EQ(p[1], Firebase::Parameter("name", "Ann"));
    EXPECT_EQ(p[2], Firebase::Parameter("score", 2.25));
    EXPECT_EQ(p[4], Firebase::Parameter("distinct_id", "user-7"));

    // The usual case: level (32-bit), coins, name.
    ObjectMap small{{"level", 3}, {"coins", 10LL}, {"name", std::string("n")}};
    ASSERT_TRUE(helper->AddAction("small", small));
    EXPECT_EQ(ParamNames(1), (std::vector<std::string>{"coins", "name", "distinct_id"}));
}

TEST_F(FirebaseHelperTest, NullDistinctIdBecomesUnknowAndTheListIsExtended) {
    InitHelper();
    helper->SetDistinctID(std::string("someone"));
    // Null replaces the id set just before instead of leaving it in force.
    helper->SetDistinctID(std::nullopt);
    std::vector<Firebase::Parameter> list{Firebase::Parameter("a", std::int64_t{1})};
    ASSERT_TRUE(helper->AddAction("e", list));
    // The list is changed in place: one entry goes in and two come out. Passing the same list
    // again would therefore start from the extended one.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], Firebase::Parameter("distinct_id", "UNKNOW"));
    ASSERT_EQ(backend->events.size(), 1u);
    EXPECT_EQ(backend->events[0].parameters, list);
    ObjectMap empty;
    ASSERT_TRUE(helper->AddAction("e2", empty));
    // An empty map still makes a valid event that carries only the distinct id.
    EXPECT_EQ(backend->events[1].parameters, (std::vector{Firebase::Parameter("distinct_id", "UNKNOW")}));
}

TEST_F(FirebaseHelperTest, TheEventLineIsWrittenAtDebugLevelOnly) {
    InitHelper();
    // Pairs are written as name:value, each followed by a comma, the last one too. The added
    // distinct_id is part of the text.
    const std::string line = "Firebase.AddAction: action = e, data = coins:10,distinct_id:UNKNOW,";
    ObjectMap data{{"coins", 10LL}};
    helper->AddAction("e", data);
    EXPECT_FALSE(Logged(line));
    DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Debug;
    // The same call is repeated with only the level changed, so the level alone decides whether
    // the line appears.
    helper->AddAction("e", data);
    EXPECT_TRUE(Logged(line));
}

TEST_F(FirebaseHelperTest, AThrottledFetchStillEndsAndReportsFailure) {
    auto until = std::chrono::system_clock::now() + std::chrono::minutes(5);
    backend->fetchReplies.push_back(TestFirebaseBackend::FetchReply::Throttled(until));
    // Passing defaults starts the fetch at once, without Init. The two defaults appear again in
    // the log lines checked below.
    helper->InitFuncs(callbacks, ObjectMap{{"coins", 1LL}, {"title", std::string("Hi")}}, false);
    EXPECT_TRUE(Logged("[FirebaseHelper]FirebaseHelper.RemoteConfigFetchDataAsync"));
    // Still false here, because the reply is delivered only as frames pass.
    EXPECT_FALSE(helper->RemoteConfigFetchOK());
    Frames();
    EXPECT_EQ(callbacks->fetches, (std::vector<bool>{false}));
    // True means that the fetch has ended, not that it worked: the callback has just reported
    // false. Code that needs the outcome must use the callback.
    EXPECT_TRUE(helper->RemoteConfigFetchOK());
    EXPECT_EQ(backend->fetches, (std::vector<std::chrono::seconds>{std::chrono::seconds(0)}));
    // Nothing was fetched, so nothing may be activated, and the default of 1 for coins remains
    // readable.
    EXPECT_EQ(backend->activations, 0);
    EXPECT_TRUE(Logged("[FirebaseHelper]Fetch encountered an error."));
    EXPECT_TRUE(Logged("[FirebaseHelper]FirebaseHelperFetch throttled until " +
                       Firebase::ConfigInfo::TimeText(until)));
    EXPECT_TRUE(
        Logged("[FirebaseHelper]FirebaseHelper.RemoteConfigFetchComplete:statusFailure,{coins:1, title:Hi}"));
    EXPECT_TRUE(Logged("[FirebaseHelper]RemoteConfigFetchComplet end remote config count:2."));
    EXPECT_TRUE(Logged("[FirebaseHelper]xxx:key:coins,default:1, value:1 ")) << "the defaults stay in effect";
    EXPECT_EQ(helper->RemoteConfigGetLong("coins"), 1);
}

TEST_F(FirebaseHelperTest, FetchOutcomesReachTheGame) {
    using F = TestFirebaseBackend::FetchReply;
    // Built from a success and then changed, so the task's result and the reported fetch status
    // can be set separately.
    F cancelled = F::Success({});
    cancelled.task = TestFirebaseBackend::Reply<void>::Cancel();
    cancelled.info.Status = Firebase::LastFetchStatus::Pending;
    // Each outcome leaves two lines, one for how the task ended and one for the status found in
    // the fetch information.
    struct Case {
        F reply;
        const char* taskLine;
        const char* statusLine;
    } cases[] = {
        {F::Error("server down"), "[FirebaseHelper]Fetch encountered an error.",
         "[FirebaseHelper]FirebaseHelperFetch failed for unknown reason"},
        {cancelled, "[FirebaseHelper]Fetch canceled.", "[FirebaseHelper]Latest Fetch call still pending."},
    };
    for (auto& c : cases) {
        backend->fetchReplies.push_back(c.reply);
        lines.clear();
        // The callbacks object is shared by both rounds, so the earlier result is removed to check
        // for exactly one call.
        callbacks->fetches.clear();
        // An empty map still starts a fetch, whereas passing no map at all doesn't.
        helper->InitFuncs(callbacks, ObjectMap{}, false);
        Frames();
        EXPECT_TRUE(Logged(c.taskLine)) << c.taskLine;
        EXPECT_TRUE(Logged(c.statusLine)) << c.statusLine;
        EXPECT_EQ(callbacks->fetches, (std::vector<bool>{false}));
        EXPECT_TRUE(helper->RemoteConfigFetchOK());
    }
    EXPECT_EQ(backend->activations, 0);
}

TEST_F(FirebaseHelperTest, ASuccessfulFetchActivatesTheFetchedValues) {
    backend->fetchReplies.push_back(TestFirebaseBackend::FetchReply::Success({{"coins", "42"}}));
    helper->InitFuncs(callbacks, ObjectMap{{"coins", 1LL}}, false);
    // Checked before any frame runs: the defaults are handed over during InitFuncs, so they are
    // readable while the fetch is under way.
    ASSERT_EQ(backend->defaultsSet.size(), 1u);
    EXPECT_EQ(backend->defaultsSet[0].at("coins"), Firebase::DefaultValue(std::int64_t{1}));
    Frames();
    EXPECT_EQ(callbacks->fetches, (std::vector<bool>{true}));
    EXPECT_TRUE(Logged("[FirebaseHelper]Fetch completed successfully!"));
    EXPECT_EQ(backend->activations, 1);
    EXPECT_EQ(helper->RemoteConfigGetLong("coins"), 42);
    // The values are listed twice, so the same key appears with 1 and then with 42, while the
    // default shown stays 1.
    EXPECT_TRUE(Logged("[FirebaseHelper]xxx:key:coins,default:1, value:1 ")) << "before activation";
    EXPECT_TRUE(Logged("[FirebaseHelper]xxx:key:coins,default:1, value:42 ")) << "after activation";
    bool ready = false;
    for (auto& [t, m] : lines)
        ready |=
            m.rfind("[FirebaseHelper]FirebaseHelperRemote data loaded and ready (last fetch time ", 0) == 0 &&
            m.find(", count:1).") != std::string::npos;
    EXPECT_TRUE(ready);
}

TEST_F(FirebaseHelperTest, TypedRemoteConfigReads) {
    // The length is given for raw because a plain literal would end at the zero byte, leaving one
    // byte instead of three.
    backend->activeValues = {
        {"n", "42"}, {"word", "abc"}, {"pi", "3.5"}, {"yes", "true"}, {"raw", std::string("a\0b", 3)}};
    EXPECT_EQ(helper->RemoteConfigGetLong("n"), 42);
    EXPECT_EQ(helper->RemoteConfigGetLong("word"), 0);
    // A text is converted as a whole or not at all: "3.5" read as an integer gives 0, not 3.
    // Missing and unreadable values give 0 as well, so a caller can't tell them from a real 0.
    EXPECT_EQ(helper->RemoteConfigGetLong("pi"), 0);
    EXPECT_EQ(helper->RemoteConfigGetLong("missing"), 0);
    EXPECT_EQ(helper->RemoteConfigGetDouble("pi"), 3.5);
    EXPECT_EQ(helper->RemoteConfigGetDouble("word"), 0.0);
    EXPECT_TRUE(helper->RemoteConfigGetBool("yes"));
    EXPECT_FALSE(helper->RemoteConfigGetBool("word"));
    EXPECT_EQ(helper->RemoteConfigGetString("word"), "abc");
    EXPECT_EQ(helper->RemoteConfigGetByteArray("raw"), (std::vector<std::uint8_t>{'a', 0, 'b'}));
    EXPECT_EQ(helper->RemoteConfigGet("n").Source(), Firebase::ValueSource::RemoteValue);
}

TEST_F(FirebaseHelperTest, InstallationsTokenReachesTheGameButNoLogOrTrace) {
    // The process id keeps test runs going on at the same time from sharing a trace file.
    fs::path trace =
        fs::temp_directory_path() / ("firebase-helper-trace-" + std::to_string(::getpid()) + ".jsonl");
    ASSERT_TRUE(Engine::Trace::Open(trace.string()));
    backend->defaultInstallationsToken = "SECRET-INSTALL-123";
    backend->defaultMessagingToken = "SECRET-PUSH-456";
    InitHelper();
    // A token pushed by the backend is logged only as an event, without its text. The getter
    // checked below still returns the token that was requested during Init.
    backend->InjectToken("SECRET-PUSH-789");
    // No defaults, so only the installations token is requested.
    helper->InitFuncs(callbacks, std::nullopt, true);
    Frames();
    EXPECT_EQ(backend->installationsTokenRequests, (std::vector<bool>{true}));
    EXPECT_EQ(helper->GetToken(), "SECRET-INSTALL-123");
    EXPECT_EQ(helper->GetMessagingToken(), "SECRET-PUSH-456");
    EXPECT_EQ(callbacks->tokens, (std::vector<std::pair<bool, std::string>>{{true, "SECRET-INSTALL-123"}}));
    EXPECT_TRUE(Logged("[FirebaseHelper]Received Registration Token"));
    EXPECT_TRUE(backend->fetches.empty()) << "no defaults, no fetch";

    backend->installationsTokenReplies.push_back(TestFirebaseBackend::Reply<std::string>::Fail(0, "quota"));
    helper->InitFuncs(callbacks, std::nullopt, true);
    Frames();
    // A failed request clears the token obtained earlier, so the getter doesn't go on returning an
    // old one.
    EXPECT_EQ(helper->GetToken(), "");
    EXPECT_EQ(callbacks->tokens.back(), (std::pair<bool, std::string>{false, ""}));
    bool failLine = false;
    for (auto& [t, m] : lines)
        failLine |= m.rfind("[FirebaseHelper]Installations token failed ", 0) == 0 &&
                    m.find("quota") != std::string::npos;
    EXPECT_TRUE(failLine);

    // Shown at every level: the success and failure lines go straight to the engine's log.
    DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Off;
    size_t before = lines.size();
    helper->InitFuncs(callbacks, std::nullopt, true);
    Frames();
    EXPECT_GT(lines.size(), before);

    // The trace is closed before it is read back, so that its content is complete in the file, and
    // the file is deleted before the checks.
    Engine::Trace::Close();
    std::stringstream all;
    all << std::ifstream(trace).rdbuf();
    fs::remove(trace);
    // Log lines are joined with the trace so that one search covers both. Each token has a
    // distinct text, so a failure names the one that got out.
    for (auto& [t, m] : lines) all << m << '\n';
    for (const char* secret : {"SECRET-INSTALL-123", "SECRET-PUSH-456", "SECRET-PUSH-789"})
        EXPECT_EQ(all.str().find(secret), std::string::npos) << secret << " reached a log line or the trace";
}

TEST_F(FirebaseHelperTest, MessagesAreLoggedLineByLine) {
    InitHelper();
    Firebase::FirebaseMessage m;
    m.From = "/topics/FirebaseHelper";
    m.MessageId = "m-1";
    m.Notification =
        Firebase::FirebaseNotification{"Title", "Body", Firebase::AndroidNotificationParams{"chan"}};
    m.Link = "https://example.com/l";
    m.Data = {{"k1", "v1"}, {"k2", "v2"}};
    lines.clear();
    // No frame is stepped afterwards: the message is logged during the injection itself.
    backend->InjectMessage(m);
    // The first entry is a single log message with line breaks inside it; the others are separate
    // messages.
    std::vector<std::string> want = {
        "[FirebaseHelper]Received a new message\nFrom: /topics/FirebaseHelper\nMessage ID: m-1\n",
        "[FirebaseHelper]title: Title\n body:Body",
        "[FirebaseHelper]android channel_id: chan",
        "[FirebaseHelper]from: /topics/FirebaseHelper",
        "[FirebaseHelper]link: https://example.com/l",
        "[FirebaseHelper]data:",
        "[FirebaseHelper]  k1: v1",
        "[FirebaseHelper]  k2: v2",
    };
    std::vector<std::string> got;
    for (auto& [t, l] : lines) got.push_back(l);
    // Comparing whole lists fails on an extra line or a changed order, not only on a missing one.
    EXPECT_EQ(got, want);

    Firebase::FirebaseMessage bare;
    bare.MessageId = "m-2";
    lines.clear();
    backend->InjectMessage(bare);
    ASSERT_EQ(lines.size(), 1u) << "no sender, notification, link or data: one line";

    // A destroyed helper hears nothing more.
    helper->DestroySelf();
    // One frame runs after the request to destroy the helper, and the lines are cleared so that
    // only the next message could add any.
    Frames(1);
    lines.clear();
    backend->InjectMessage(m);
    EXPECT_TRUE(lines.empty());
}

// Each call returns false and no callback runs, not even later, so a caller must go by the return
// value and not wait for the callback.
TEST_F(FirebaseHelperTest, FirestoreIsAPlaceholder) {
    bool called = false;
    EXPECT_FALSE(helper->FirestoreInit());
    EXPECT_FALSE(helper->FirestoreIsReady());
    EXPECT_FALSE(helper->FirestoreSaveUserData("c", "d", ObjectMap{{"a", 1}}, [&](bool) { called = true; }));
    EXPECT_FALSE(helper->FirestoreLoadUserData("c", "d", [&](bool, ObjectMap) { called = true; }));
    // Frames are stepped so that a delayed callback would be noticed.
    Frames();
    EXPECT_FALSE(called);
}

TEST_F(FirebaseHelperTest, ContinuationsAfterTheHelperIsGoneDoNothing) {
    backend->dependencyReplies.push_back(
        TestFirebaseBackend::Reply<Firebase::DependencyStatus>::Ok(Firebase::DependencyStatus::Available, 3));
    bool ended = false;
    helper->Init([&](bool) { ended = true; });
    // Leaves three requests open at once: the dependency check, the remote fetch and the
    // installations token. The helper is then destroyed before a single frame has delivered an
    // answer.
    helper->InitFuncs(callbacks, ObjectMap{{"a", 1}}, true);
    helper->DestroySelf();
    // Twice the usual number of frames, giving late replies time to arrive.
    Frames(8);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(callbacks->fetches.empty());
    EXPECT_TRUE(callbacks->tokens.empty());
    // The check did report Available, so an empty topic list shows that the start-up stopped with
    // the helper.
    EXPECT_TRUE(backend->topics.empty());
}

}  // namespace
