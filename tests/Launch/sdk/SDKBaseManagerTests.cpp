// The SDK manager over a recording helper: the start-up cache (order, the 301st event, the flush
// right after the helper's Init, a flush that throws), enrichment and stratification, the engine-log
// hook, the pass-through operations, and the two notices reaching a loaded game module through the
// hot-code gate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/SDK/VantorFakeHelper.h"
#include "Launch/TimeManager.h"
#include "SdkAppFixture.h"
#include "libbase/DebugUtils.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/ResourcePath.h"
#include "libresdk/FakeHelper.h"
#include "libresdk/FirebaseHelper.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"
#include "platform/firebase/FirebaseClient.h"
#include "platform/firebase/TestFirebaseBackend.h"
#include "platform/hotcode/CodeRuntime.h"

using namespace Vantor2::Launch::SDK;
using Qor::SDK::ObjectMap;
using Qor::Utils::DebugUtils;

namespace {

// A copy of one AddAction call as the helper received it. Int and Text need the exact stored type,
// so a number sent as text makes the test fail instead of reading as a default.
struct Sent {
    std::string id;
    ObjectMap data;
    std::int32_t sendLv;
    std::int64_t Int(const char* key) const { return std::any_cast<std::int64_t>(data.at(key)); }
    std::string Text(const char* key) const { return std::any_cast<std::string>(data.at(key)); }
};

// Records what reaches the helper; its start-up ends when the test says so.
class Recorder : public VantorFakeHelper {
  public:
    std::vector<std::string> calls;
    std::vector<Sent> sent;
    InitFinished initFinished;
    std::shared_ptr<Qor::SDK::SDKInitParams> params;
    // -1 switches the failure off, since none of the events in these tests has that sequence; bug
    // logs use -9999.
    std::int64_t throwOnSequence = -1;
    // Makes each report log an engine error of its own, to provoke the log hook while an event is
    // being sent.
    bool logErrorOnAction = false;

    // Keeps the callback instead of calling it, so a test can act between the helper's Init and
    // the end of its start-up, and can choose success or failure.
    void Init(std::shared_ptr<Qor::SDK::SDKInitParams> datas, InitFinished onInitFinished) override {
        calls.push_back("Init");
        params = std::move(datas);
        initFinished = std::move(onInitFinished);
    }
    void AddAction(const std::string& id, const ObjectMap& data, std::int32_t sendLv) override {
        // The check comes before the recording, so a failed event appears in neither calls nor
        // sent. The count test lets maps without a sequence through.
        if (data.count("sequence") && std::any_cast<std::int64_t>(data.at("sequence")) == throwOnSequence)
            throw std::runtime_error("report failed");
        // Logged before this event is recorded, so a bug log caused by the error stands in front
        // of its cause in sent.
        if (logErrorOnAction) Engine::Log::Error("the report of " + id + " failed");
        calls.push_back("AddAction " + id);
        sent.push_back({id, data, sendLv});
    }
    std::string GetDistinctId() override { return "distinct-7"; }
    bool ReportUserProfile(const std::optional<ObjectMap>& datas, bool isOnce) override {
        // The number in the recorded text is the count of profile entries. A null optional has to
        // be turned away by the manager before it gets here.
        calls.push_back(std::string("ReportUserProfile ") + (isOnce ? "once " : "") +
                        std::to_string(datas->size()));
        return true;
    }
    void RestartApp() override { calls.push_back("RestartApp"); }
};

class SDKBaseManagerTest : public SdkAppFixture {
  protected:
    void SetUp() override {
        SdkAppFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with no folder.
        if (HasFatalFailure()) return;
        firebase = std::make_shared<Firebase::TestFirebaseBackend>();
        Firebase::FirebaseClient::SetBackend(firebase);
        recorder = std::make_shared<Recorder>();
        // The factory hands out the same recorder that the test holds, so the test can inspect it
        // whenever the manager asks for its helper.
        SDKBaseManager::SetHelperFactory([this] { return recorder; });
        mgr = SDKBaseManager::Instance();
    }
    void TearDown() override {
        // The factory's lambda captures this fixture, so it is removed before the fixture goes
        // away.
        SDKBaseManager::SetHelperFactory(nullptr);
        SdkAppFixture::TearDown();
    }
    // Start-up work that finishes in later frames, such as Firebase's, needs the engine to be
    // stepped by hand.
    static void Frames(int n = 3) {
        for (int i = 0; i < n; ++i) Engine::Runtime::Get().Step(1.0 / 60);
    }
    // Not part of SetUp, so in the other tests an engine error adds no bug-log events to the
    // counts. The base TearDown removes the hook.
    void InstallLogHook() { DebugUtils::Init(nullptr, &SDKBaseManager::LumoLogHandlerCallback, true); }

    std::shared_ptr<Firebase::TestFirebaseBackend> firebase;
    std::shared_ptr<Recorder> recorder;
    SDKBaseManager* mgr = nullptr;
};

}  // namespace

TEST_F(SDKBaseManagerTest, EventsBeforeInitArriveInOrderRightAfterTheHelpersInitAndThe301stIsLost) {
    EXPECT_EQ(mgr->GetSDKHelper(), nullptr);
    // Sequences 0 to 300 are offered and the cache holds 300, so the newest, 300, is the one
    // dropped, not the oldest.
    for (int i = 0; i < 301; ++i) SendBaseAct::ActLoading("step", i);
    ASSERT_TRUE(mgr->ActionCache());
    EXPECT_EQ(mgr->ActionCache()->size(), 300u);
    EXPECT_TRUE(recorder->calls.empty());

    mgr->Init();
    EXPECT_EQ(mgr->ActionCache(), nullptr) << "no cache once flushed";
    // One Init plus 300 events. Init has to be first, since the helper cannot report before it is
    // set up.
    ASSERT_EQ(recorder->calls.size(), 301u);
    EXPECT_EQ(recorder->calls[0], "Init");
    ASSERT_EQ(recorder->sent.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(recorder->sent[i].id, "RE_loading");
        EXPECT_EQ(recorder->sent[i].Int("sequence"), i);
    }
    EXPECT_EQ(recorder->params->product_id, SDKBaseManager::PRODUCT_ID);
    EXPECT_EQ(recorder->params->thinking_data_appid, "xxxxxx");
    EXPECT_EQ(recorder->params->app_version, "undefined");
    EXPECT_EQ(mgr->GetLoaderSaver().get(), static_cast<Qor::SDK::IRemoteDataLoaderSaver*>(recorder.get()));
    EXPECT_EQ(mgr->GetFacebookInter(), nullptr) << "the recorder has no Facebook functions";

    // initFinished has not been called at this point, so what opens the direct path is the flushed
    // cache, not the end of the start-up.
    SendBaseAct::ActLoading("after", 1000);
    ASSERT_EQ(recorder->sent.size(), 301u) << "sent at once, whether or not the start-up finished";
    EXPECT_EQ(recorder->sent.back().Int("sequence"), 1000);
}

TEST_F(SDKBaseManagerTest, EventsAreEnrichedAndKeepTheirOwnStratification) {
    // Time, local data and player level are prepared before any event is sent, because the manager
    // fills the event from them at that moment.
    TimeManager::Instance()->Init();
    LaunchLocalDataMgr::Instance()->GetData();
    LaunchLocalDataMgr::Instance()->SetPlayerLevel(12);
    mgr->SetUserStratificationInfo("rfm-A", "gie-A");
    mgr->Init();

    SendBaseAct::ActGM();
    auto own = std::make_shared<SDKAction>();
    own->id = "RE_remote";
    // A set RFM marks both values as the event's own: the manager then fills in neither, so
    // "gie-A" must not be mixed with "own".
    own->RFM = "own";  // GIE left null
    mgr->AddAction(own);
    // A null event is ignored, which is why two events are expected below and not three.
    mgr->AddAction(nullptr);

    ASSERT_EQ(recorder->sent.size(), 2u);
    const Sent& gm = recorder->sent[0];
    EXPECT_EQ(gm.Text("version"), "2.3.0");
    EXPECT_EQ(gm.Text("res_version"), "1.0.5");
    EXPECT_EQ(gm.Int("RE_level"), 12);
    // With a fresh data folder all four day counts are 1, so the first day counts as 1 and not as
    // 0.
    EXPECT_EQ(gm.Int("open_days"), 1);
    EXPECT_EQ(gm.Int("install_days"), 1);
    EXPECT_EQ(gm.Int("open_days_utc0"), 1);
    EXPECT_EQ(gm.Int("install_days_utc0"), 1);
    EXPECT_EQ(gm.Text("RFM"), "rfm-A");
    EXPECT_EQ(gm.Text("GIE"), "gie-A");
    EXPECT_EQ(gm.sendLv, Qor::SDK::SDKDefine::FLAG_SENDTO_ALL);
    EXPECT_EQ(recorder->sent[1].Text("RFM"), "own");
    EXPECT_EQ(recorder->sent[1].Text("GIE"), "") << "an event with its own RFM keeps its own (null) GIE";
    // The caller's event must keep its null; the empty string exists just in the map that was
    // sent.
    EXPECT_EQ(own->GIE, std::nullopt);
}

TEST_F(SDKBaseManagerTest, EngineErrorsAssertsAndExceptionsBecomeBugLogEventsWarningsDoNot) {
    InstallLogHook();
    mgr->Init();
    // Drops whatever the start-up itself reported, so the counts below start from zero.
    recorder->sent.clear();
    Engine::Log::Warning("low memory");
    Engine::Log::Info("plain");
    EXPECT_TRUE(recorder->sent.empty());

    Engine::Log::Exception(std::runtime_error("boom"));
    ASSERT_EQ(recorder->sent.size(), 1u);
    const Sent& bug = recorder->sent[0];
    EXPECT_EQ(bug.id, "RE_bug_log");
    EXPECT_EQ(bug.sendLv, 2);
    // Bug logs made by the hook carry this fixed sequence and the fixed obj below; the message and
    // the stack are joined in type.
    EXPECT_EQ(bug.Int("sequence"), -9999);
    EXPECT_EQ(bug.Text("obj"), "LumoErr");
    EXPECT_EQ(bug.Text("act"), "bug_log");
    // rfind with position 0 tests for a prefix. The text of an exception is matched in pieces,
    // while the error and the assert below are compared whole.
    EXPECT_EQ(bug.Text("type").rfind("ErrConditon:\n ", 0), 0u) << bug.Text("type");
    EXPECT_NE(bug.Text("type").find("boom"), std::string::npos);
    EXPECT_NE(bug.Text("type").find("\n Stack:\n"), std::string::npos);

    Engine::Log::Error("bad");
    Engine::Log::Assert("broken");
    ASSERT_EQ(recorder->sent.size(), 3u);
    // These two carry no stack, so the text ends straight after the heading.
    EXPECT_EQ(recorder->sent[1].Text("type"), "ErrConditon:\n bad\n Stack:\n");
    EXPECT_EQ(recorder->sent[2].Text("type"), "ErrConditon:\n broken\n Stack:\n");
}

// Error "first" becomes a bug log, whose report logs another error, which enters the hook again.
// The inner call must be dropped, or each bug log would create the next.
TEST_F(SDKBaseManagerTest, AnErrorWhileABugLogIsSentIsNotReportedAgain) {
    InstallLogHook();
    mgr->Init();
    recorder->sent.clear();
    recorder->logErrorOnAction = true;
    Engine::Log::Error("first");
    ASSERT_EQ(recorder->sent.size(), 1u) << "no endless chain of bug-log events";
    EXPECT_EQ(recorder->sent[0].Text("type"), "ErrConditon:\n first\n Stack:\n");
    recorder->logErrorOnAction = false;
    // The guard has to be released after a send; if it stayed set, later errors would be lost
    // silently.
    Engine::Log::Error("second");
    EXPECT_EQ(recorder->sent.size(), 2u) << "the hook works again afterwards";
}

TEST_F(SDKBaseManagerTest, TheStartUpFlushReportsEachErrorOnceAndNoBugLogOfABugLog) {
    InstallLogHook();
    for (int i = 0; i < 3; ++i) SendBaseAct::ActLoading("step", i);
    // With the hook installed and no helper yet, the error joins the cache as a fourth event
    // behind the three loading events.
    Engine::Log::Error("before start-up");
    ASSERT_EQ(mgr->ActionCache()->size(), 4u);

    recorder->logErrorOnAction = true;
    mgr->Init();
    EXPECT_EQ(mgr->ActionCache(), nullptr);
    std::vector<std::string> got;
    for (auto& sent : recorder->sent)
        got.push_back(sent.id == "RE_bug_log" ? sent.Text("type")
                                              : "loading " + std::to_string(sent.Int("sequence")));
    // Three loading events with one bug log each, plus the held bug log, make seven. Each new bug
    // log precedes its loading event because the recorder logs before it records, and it is sent
    // directly instead of joining the end of the queue being flushed.
    const std::vector<std::string> want{"ErrConditon:\n the report of RE_loading failed\n Stack:\n",
                                        "loading 0",
                                        "ErrConditon:\n the report of RE_loading failed\n Stack:\n",
                                        "loading 1",
                                        "ErrConditon:\n the report of RE_loading failed\n Stack:\n",
                                        "loading 2",
                                        "ErrConditon:\n before start-up\n Stack:\n"};
    EXPECT_EQ(got, want) << "one bug log per error of an ordinary event, none for the held bug log's";
}

// The substitute is run directly, not through the factory. Its Init logs an error, and the hook
// puts that into the manager's cache because the manager has no helper yet.
TEST_F(SDKBaseManagerTest, TheSubstitutesInitErrorBecomesABugLogEvent) {
    InstallLogHook();
    Qor::SDK::FakeHelper fake;
    fake.Init(nullptr, nullptr);
    ASSERT_TRUE(mgr->ActionCache());
    ASSERT_EQ(mgr->ActionCache()->size(), 1u);
    EXPECT_EQ(mgr->ActionCache()->front()->type,
              "ErrConditon:\n This is fakesdk init!!!! name = FakeHelper\n Stack:\n");
}

TEST_F(SDKBaseManagerTest, AFlushThatThrowsKeepsOnlyTheUnsentEvents) {
    for (int i = 0; i < 5; ++i) SendBaseAct::ActLoading("step", i);
    // Events 0 and 1 go out, 2 throws, and 2, 3 and 4 stay. An event may leave the cache only
    // after its report succeeded, or the failing one would be lost.
    recorder->throwOnSequence = 2;
    EXPECT_THROW(mgr->Init(), std::runtime_error);
    ASSERT_EQ(recorder->sent.size(), 2u);
    ASSERT_TRUE(mgr->ActionCache()) << "the cache stays while events are unsent";
    ASSERT_EQ(mgr->ActionCache()->size(), 3u) << "the failing event and those after it";
    // The helper already exists, but the event must queue behind the unsent ones; sending it at
    // once would put 5 ahead of 2.
    SendBaseAct::ActLoading("late", 5);
    EXPECT_EQ(mgr->ActionCache()->size(), 4u);

    recorder->throwOnSequence = -1;
    // The end of the start-up flushes again, which gives the remaining events 2 to 5 their second
    // chance.
    recorder->initFinished(true);
    std::vector<std::int64_t> order;
    for (auto& sent : recorder->sent) order.push_back(sent.Int("sequence"));
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5})) << "each event once, in order";
    EXPECT_EQ(mgr->ActionCache(), nullptr);
}

// Without a helper these calls do nothing and are not kept for later, unlike events given to the
// one-argument AddAction.
TEST_F(SDKBaseManagerTest, PassThroughOperationsNeedAHelper) {
    ObjectMap m{{"coins", 3}};
    mgr->AddAction("direct", m, 2);
    mgr->AddFacebookAction("fb", m);
    EXPECT_FALSE(mgr->ReportUserProfile(m));
    mgr->RestartApp();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(mgr->ActionCache()->size(), 0u) << "the three-argument AddAction is never cached";

    mgr->Init();
    mgr->AddAction("direct", m, 2);
    // Refused by the manager itself, so the list of calls below holds one profile report, not two.
    EXPECT_FALSE(mgr->ReportUserProfile(std::nullopt));
    EXPECT_TRUE(mgr->ReportUserProfile(ObjectMap{{"vip", true}, {"name", std::string("Ada")}}));
    mgr->RestartApp();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"Init", "AddAction direct", "ReportUserProfile 2", "RestartApp"}));
    ASSERT_EQ(recorder->sent.size(), 1u);
    EXPECT_EQ(recorder->sent[0].data.size(), 1u) << "no enrichment";
    // A single line means that neither the call before Init nor the one without data was logged.
    EXPECT_EQ(Lines("Log: ReportUserProfile:"),
              (std::vector<std::string>{R"(Log: ReportUserProfile:{"vip":true,"name":"Ada"})"}));
}

TEST_F(SDKBaseManagerTest, AFailedStartUpIsLoggedAndStillFlushedAndNoticed) {
    mgr->Init();
    recorder->initFinished(false);
    EXPECT_EQ(Lines("Log: SDKManager: PierSDKInit failed!").size(), 1u);
    // The notice is queued even after a failure. It stays in the list because the fixture closed
    // the hot-code gate.
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 1u);
}

TEST_F(SDKBaseManagerTest, BothNoticesReachTheGameModuleOnceItsGateOpensInTheOrderTheyEnded) {
    std::ifstream in(SDK_NOTICE_GAME, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The loader takes the module's bytes together with their SHA-256 in hex, computed here from
    // the same bytes.
    const HotCode::CodeModule& game =
        HotCode::CodeRuntime::LoadModule(bytes, HotCode::CodeRuntime::Sha256Hex(bytes));

    mgr->Init();
    Frames();  // Firebase ends first here
    EXPECT_TRUE(Qor::SDK::FirebaseHelper::FirebaseHelper::Instance()->InitOK());
    recorder->initFinished(true);
    EXPECT_TRUE(Lines("Log: game:").empty()) << "the game code is not loaded yet";
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 2u);

    // The module is set before the gate opens, so the queued notices have a target when ExecuteAll
    // runs them.
    HotDllHelper::SetUp(&game, true);
    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
    // Firebase comes first because it ended first; the queue keeps the order of arrival.
    EXPECT_EQ(Lines("Log: game:"),
              (std::vector<std::string>{"Log: game: SDK_OnFirebaseInitEnd", "Log: game: SDK_OnSDKInitEnd"}));
    // Notices leave the queue when they run, so a second pass finds nothing to do.
    HotFixHandler::ExecuteAll();
    EXPECT_EQ(Lines("Log: game:").size(), 2u) << "once each";
}

TEST_F(SDKBaseManagerTest, TheDistinctIdGoesToFirebaseWhenTheStartUpEnds) {
    mgr->Init();
    // Firebase must be ready before the helper finishes, since the end of the start-up passes the
    // distinct id on to it.
    Frames();
    recorder->initFinished(true);
    // The probe has no data of its own, so a distinct_id among its parameters can only have been
    // added by the Firebase helper.
    Qor::SDK::FirebaseHelper::FirebaseHelper::Instance()->AddAction("probe", ObjectMap{});
    ASSERT_FALSE(firebase->events.empty());
    bool found = false;
    for (auto& p : firebase->events.back().parameters)
        if (p == Firebase::Parameter("distinct_id", "distinct-7")) found = true;
    EXPECT_TRUE(found);
}

TEST_F(SDKBaseManagerTest, EventsAsSentGoToTheTrace) {
    ASSERT_TRUE(Engine::Trace::Open((root / "trace.jsonl").string()));
    SendBaseAct::ActPrivacy("play");  // held: not sent yet
    mgr->Init();
    SendBaseAct::ActGM();
    // Closed before reading, so that the lines are complete in the file.
    Engine::Trace::Close();
    std::ifstream in(root / "trace.jsonl");
    std::vector<Engine::Json> events;
    for (std::string line; std::getline(in, line);) {
        auto j = Engine::Json::parse(line);
        // The trace has one JSON object per line and may hold other kinds, so only the event lines
        // are kept.
        if (j.at("kind") == "bi") events.push_back(j);
    }
    // The held event is traced once, when the flush sends it; tracing it on entry to the cache as
    // well would give three lines.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("id"), "RE_vantor2_privacy");
    EXPECT_EQ(events[0].at("data").at("act"), "play");
    EXPECT_EQ(events[1].at("id"), "RE_gm");
    EXPECT_EQ(events[1].at("sendLv"), Qor::SDK::SDKDefine::FLAG_SENDTO_ALL);
}

TEST_F(SDKBaseManagerTest, AnErrorAfterTheManagerIsGoneIsDropped) {
    InstallLogHook();
    mgr->Init();
    mgr->DestroySelf();
    // The destruction takes effect when the engine steps, so one frame is needed before Instance()
    // returns null.
    Frames(1);
    EXPECT_EQ(SDKBaseManager::Instance(), nullptr);
    // The hook is a static function and is still installed, so it and the senders must cope with a
    // null manager. The fixture keeps the recorder alive, so a stray report would show up.
    Engine::Log::Error("while quitting");
    SendBaseAct::ActGM();
    EXPECT_TRUE(recorder->sent.empty());
}
