/*
 * Drives DesktopFirebaseBackend end to end against a local HTTP server and files in a temporary
 * folder. A test fills in the configuration, creates the backend, starts tasks and then steps
 * runtime frames until they end, because results from worker threads arrive while frames run. The
 * server can hold its answer back, which lets a test look at a fetch while it is still under way.
 * Log handlers and the runtime are shared by the whole process, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/firebase/DesktopFirebaseBackend.h"
#include "platform/firebase/FirebaseException.h"
#include "platform/firebase/MessagingError.h"

using namespace Firebase;
namespace fs = std::filesystem;

namespace {

// A remote-configuration server on a free loopback port; answers are set by the test.
class ConfigServer {
  public:
    // The handler is in place before the port is bound, and the port is known before the thread
    // starts, so Url() is valid as soon as the constructor returns. The closing loop waits until
    // the server really runs.
    ConfigServer() {
        server_.Get("/rc.json", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait below, so a test can see that a request has arrived while
            // its answer is still held back.
            ++hits;
            std::unique_lock lock(m_);
            // The answer fields are read after this wait, so a held request answers with what they
            // contain once it is released.
            cv_.wait(lock, [this] { return !hold_; });
            res.status = status;
            if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
            res.set_content(body, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Release comes first: a handler still waiting on cv_ would not finish, and the join below
    // would then wait for it without end.
    ~ConfigServer() {
        Release();
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rc.json"; }
    void Hold() {
        std::lock_guard lock(m_);
        hold_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_);
            hold_ = false;
        }
        cv_.notify_all();
    }

    // Atomic because server threads raise it while the test thread polls it.
    std::atomic<int> hits{0};
    // The answer to give next, set by tests while no request is being handled. An empty retryAfter
    // sends no Retry-After header.
    int status = 200;
    std::string body = "{}";
    std::string retryAfter;

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by m_; the handler tests it again after each wake-up.
    bool hold_ = false;
};

// Gives each test a reset runtime, a fresh folder and a configuration that points to it. The
// backend is not created here, so a test can still change the configuration before calling Make().
class DesktopFirebaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        // mkdtemp replaces the six X characters in place, so tmpl holds the real folder name
        // afterwards.
        std::string tmpl = (fs::temp_directory_path() / "firebase-desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        config.baseFolder = dir.string();
        config.spoolPollSeconds = 3600;  // scans only when a test asks
    }
    void TearDown() override {
        // The backend goes first, while the runtime it works with and the folder it uses are still
        // there.
        backend.reset();
        Engine::Runtime::Get().Reset();
        // Handlers added by a test capture its local variables, which are gone by now.
        Engine::Log::messageReceived().Clear();
        Engine::Log::setEcho(true);
        fs::remove_all(dir);
    }
    void Make() { backend = DesktopFirebaseBackend::Create(config); }
    // Runs frames until pred holds; work on the worker thread needs real time, so this waits (at
    // most a generous bound) between frames.
    static bool FramesUntil(const std::function<bool()>& pred) {
        // The condition is tested before the first frame, so one that already holds runs no frame
        // at all. Each round advances game time by 1/60 s but sleeps just 2 ms, so game time can
        // run well ahead of the clock; the bound is therefore taken from the steady clock.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Engine::Runtime::Get().Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // True for any kind of end, also a fault or a cancellation, so callers check afterwards which
    // one it was. False means that the time bound passed.
    template <class T>
    static bool Ended(const Task<T>& t) {
        return FramesUntil([&] { return t.IsCompleted(); });
    }
    // An exception_ptr shows its text only when rethrown. The first inner std::exception supplies
    // the result, and a task without inner exceptions gives an empty string.
    static std::string ErrorText(const Task<void>& t) {
        for (auto& e : t.Exception().InnerExceptions()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                return x.what();
            }
        }
        return {};
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The folder must already exist, as ofstream does not create one.
    void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    fs::path dir;
    DesktopFirebaseConfig config;
    std::shared_ptr<DesktopFirebaseBackend> backend;
};

// Follows one set of values through its stages: requested, fetched but not yet in effect, then
// activated over the defaults.
TEST_F(DesktopFirebaseTest, FetchesRemoteConfigurationFromALocalServerWithoutBlockingFrames) {
    ConfigServer server;
    server.body = R"({"coins": 42, "name": "spring", "flag": true, "nothing": null})";
    config.remoteConfigUrl = server.Url();
    Make();
    backend->SetDefaultsAsync({{"coins", std::int64_t{1}}, {"other", std::string("d")}});

    server.Hold();
    auto fetch = backend->FetchAsync(std::chrono::seconds(0));
    // Waiting for the hit proves that the request is at the server, so the checks below really
    // look at a fetch under way.
    ASSERT_TRUE(FramesUntil([&] { return server.hits == 1; }));
    for (int i = 0; i < 5; ++i) Engine::Runtime::Get().Step(1.0 / 60);  // frames go on while the server holds
    EXPECT_FALSE(fetch.IsCompleted());
    EXPECT_EQ(backend->Info().Status, LastFetchStatus::Pending);
    server.Release();
    ASSERT_TRUE(Ended(fetch));
    ASSERT_TRUE(fetch.IsCompletedSuccessfully()) << ErrorText(fetch);
    EXPECT_EQ(backend->Info().Status, LastFetchStatus::Success);

    EXPECT_EQ(backend->GetValue("coins").StringValue(), "1") << "fetched values wait for activation";
    auto activate = backend->ActivateAsync();
    ASSERT_TRUE(Ended(activate));
    EXPECT_TRUE(activate.Result());
    EXPECT_EQ(backend->GetValue("coins").LongValue(), 42);
    EXPECT_EQ(backend->GetValue("coins").Source(), ValueSource::RemoteValue);
    EXPECT_EQ(backend->GetValue("name").StringValue(), "spring");
    EXPECT_EQ(backend->GetValue("flag").BooleanValue(), true);
    // "other" is missing from the fetched object, so its default stays. "nothing" was sent as
    // null, which counts as no value, and it has no default either, so the static value is left.
    EXPECT_EQ(backend->GetValue("other").Source(), ValueSource::DefaultValue);
    EXPECT_EQ(backend->GetValue("nothing").Source(), ValueSource::StaticValue);
    auto again = backend->ActivateAsync();
    ASSERT_TRUE(Ended(again));
    EXPECT_FALSE(again.Result()) << "nothing new to activate";

    // A young fetch answers from the last values; a cache expiration of zero always asks.
    auto cached = backend->FetchAsync(std::chrono::seconds(3600));
    ASSERT_TRUE(Ended(cached));
    EXPECT_TRUE(cached.IsCompletedSuccessfully());
    // Still one hit: the fetch just made succeeded without a request, as the last one is far
    // younger than 3600 seconds.
    EXPECT_EQ(server.hits, 1);
    auto fresh = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(Ended(fresh));
    EXPECT_EQ(server.hits, 2);
}

TEST_F(DesktopFirebaseTest, AThrottlingAnswerFailsFetchesUntilItsEnd) {
    ConfigServer server;
    server.status = 429;
    server.retryAfter = "120";
    config.remoteConfigUrl = server.Url();
    Make();
    // Taken before the call, so that the end of throttling can be bounded from both sides: with
    // Retry-After at 120 it must lie between 119 seconds after this moment and 121 seconds after
    // the check, one second of slack each way.
    auto before = std::chrono::system_clock::now();
    auto fetch = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(Ended(fetch));
    EXPECT_TRUE(fetch.IsFaulted());
    auto info = backend->Info();
    EXPECT_EQ(info.Status, LastFetchStatus::Failure);
    EXPECT_EQ(info.FailureReason, FetchFailureReason::Throttled);
    EXPECT_GE(info.ThrottledEndTime, before + std::chrono::seconds(119));
    EXPECT_LE(info.ThrottledEndTime, std::chrono::system_clock::now() + std::chrono::seconds(121));

    // The server would now answer well, so a failure of the next fetch can come only from the
    // backend's own memory of the throttling.
    server.status = 200;
    auto next = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(Ended(next));
    EXPECT_TRUE(next.IsFaulted());
    EXPECT_EQ(server.hits, 1) << "a throttled fetch must not reach the server";
    EXPECT_EQ(backend->Info().FailureReason, FetchFailureReason::Throttled);
}

TEST_F(DesktopFirebaseTest, FailedFetchesKeepTheValuesInEffect) {
    ConfigServer server;
    config.remoteConfigUrl = server.Url();
    Make();
    // Puts a = "1" into effect first, so that each failure below has a value it could wrongly
    // disturb.
    server.body = R"({"a": "1"})";
    auto ok = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(Ended(ok));
    auto act = backend->ActivateAsync();
    ASSERT_TRUE(Ended(act));

    // Three stages at which an answer can fail: the HTTP status, the parsing, and the shape, since
    // "[1,2]" is valid JSON but has no keys.
    struct Case {
        int status;
        const char* body;
        const char* error;
    } cases[] = {
        {500, "{}", "HTTP 500"}, {200, "not json", "not valid JSON"}, {200, "[1,2]", "not a JSON object"}};
    for (auto& c : cases) {
        server.status = c.status;
        server.body = c.body;
        auto f = backend->FetchAsync(std::chrono::seconds(0));
        ASSERT_TRUE(Ended(f));
        EXPECT_TRUE(f.IsFaulted()) << c.body;
        // A different text is expected in each round, so an HTTP 500 must not start throttling:
        // the next fetch would then fail with another error.
        EXPECT_NE(ErrorText(f).find(c.error), std::string::npos) << ErrorText(f);
        EXPECT_EQ(backend->Info().FailureReason, FetchFailureReason::Error);
        EXPECT_EQ(backend->GetValue("a").StringValue(), "1");
    }
}

TEST_F(DesktopFirebaseTest, ReadsItsConfigurationAndARemoteConfigurationFile) {
    // Named without a folder in desktop.json, yet written next to it: the fetch below succeeds
    // only if the name is resolved against that folder.
    Write(dir / "rc.json", R"({"speed": 2.5})");
    Write(dir / "desktop.json", R"({"remoteConfigFile": "rc.json", "dependencyStatus": "UnavailableDisabled",
                                    "projectId": "p1", "spoolPollSeconds": 3600})");
    // Replaces the whole configuration, including what SetUp chose, which is why the JSON sets
    // spoolPollSeconds again.
    config = DesktopFirebaseConfig::Load((dir / "desktop.json").string());
    EXPECT_EQ(config.loadError, "");
    Make();
    auto dep = backend->CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Ended(dep));
    EXPECT_EQ(dep.Result(), DependencyStatus::UnavailableDisabled);
    EXPECT_EQ(backend->DefaultInstance()->ProjectId, "p1");
    auto f = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(Ended(f));
    ASSERT_TRUE(f.IsCompletedSuccessfully()) << ErrorText(f);
    ASSERT_TRUE(Ended(backend->ActivateAsync()));
    EXPECT_EQ(backend->GetValue("speed").DoubleValue(), 2.5);

    // A configuration that cannot be read is not used, and the check says so.
    backend.reset();
    // A text where a number is expected. Load reports this through loadError instead of throwing,
    // and the backend can still be created from the result.
    Write(dir / "desktop.json", R"({"fetchTimeoutSeconds": "soon"})");
    config = DesktopFirebaseConfig::Load((dir / "desktop.json").string());
    EXPECT_NE(config.loadError, "");
    Make();
    auto bad = backend->CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Ended(bad));
    EXPECT_EQ(bad.Result(), DependencyStatus::UnavailableInvalid);
}

TEST_F(DesktopFirebaseTest, AnalyticsEventsAreAppendedAsJsonLinesWhileCollectionIsOn) {
    // The "out" folder does not exist yet, so the backend has to create it.
    config.analyticsFile = "out/events.jsonl";
    Make();
    backend->LogEvent("level_up",
                      {Parameter("level", std::int64_t{3}), Parameter("ratio", 0.5), Parameter("who", "me")});
    backend->SetAnalyticsCollectionEnabled(false);
    backend->LogEvent("dropped", {});
    backend->SetAnalyticsCollectionEnabled(true);
    backend->LogEvent("second", {});
    // Read right after the last LogEvent, with no frame run and the backend still alive, so the
    // lines must already have reached the file.
    std::ifstream in(dir / "out" / "events.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "level_up");
    // Comparing whole objects also catches extra parameters and numbers written as text.
    EXPECT_EQ(lines[0]["params"], nlohmann::json::parse(R"({"level":3,"ratio":0.5,"who":"me"})"));
    EXPECT_EQ(lines[1]["name"], "second");
}

TEST_F(DesktopFirebaseTest, SpoolFilesBecomeMessagesOnTheMainThread) {
    // Has to come before the files are written, because the spool folder exists only once the
    // backend has been created.
    Make();
    std::vector<FirebaseMessage> got;
    std::thread::id on;
    backend->MessageReceived().Add([&](const FirebaseMessage& m) {
        got.push_back(m);
        on = std::this_thread::get_id();
    });
    std::vector<std::string> warnings;
    Engine::Log::messageReceived().Add([&](const std::string& m, const std::string&, Engine::LogType t) {
        if (t == Engine::LogType::Warning) warnings.push_back(m);
    });
    fs::path spool = dir / "spool";
    // Written under another name and then renamed, so that a scan can meet a.json only as a
    // complete file.
    Write(spool / "a.tmp", R"({"from": "/topics/FirebaseHelper", "messageId": "m1",
        "notification": {"title": "Hi", "body": "There", "android": {"channelId": "ch"}},
        "link": "https://example.com/x", "data": {"k": "v", "n": 5}})");
    fs::rename(spool / "a.tmp", spool / "a.json");
    Write(spool / "b.json", "{broken");
    backend->ScanSpoolNow();
    // Waits for both outcomes, the message and the warning, as nothing here fixes which of them
    // comes first.
    ASSERT_TRUE(FramesUntil([&] { return !got.empty() && !warnings.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(on, std::this_thread::get_id());
    const auto& m = got[0];
    EXPECT_EQ(m.From, "/topics/FirebaseHelper");
    EXPECT_EQ(m.MessageId, "m1");
    ASSERT_TRUE(m.Notification && m.Notification->Android);
    EXPECT_EQ(m.Notification->Title, "Hi");
    EXPECT_EQ(m.Notification->Android->ChannelId, "ch");
    EXPECT_EQ(m.Link, "https://example.com/x");
    // Data holds texts only, so the JSON number 5 arrives as "5".
    EXPECT_EQ(m.Data, (std::map<std::string, std::string>{{"k", "v"}, {"n", "5"}}));
    EXPECT_NE(warnings[0].find("b.json"), std::string::npos);
    // The broken file is removed as well, so it cannot raise the same warning on each scan.
    EXPECT_FALSE(fs::exists(spool / "a.json"));
    EXPECT_FALSE(fs::exists(spool / "b.json"));
}

TEST_F(DesktopFirebaseTest, TokensAreKeptAndRenewedWhenForced) {
    config.notificationPermission = false;
    Make();
    int announced = 0;
    backend->TokenReceived().Add([&](const std::string&) { ++announced; });
    // Both requests are made before any frame runs, and still they must share one token and one
    // announcement.
    auto t1 = backend->GetTokenAsync();
    auto t2 = backend->GetTokenAsync();
    ASSERT_TRUE(Ended(t1) && Ended(t2));
    EXPECT_FALSE(t1.Result().empty());
    EXPECT_EQ(t1.Result(), t2.Result());
    ASSERT_TRUE(FramesUntil([&] { return announced > 0; }));
    // One more frame gives a second announcement, if one were queued, the chance to show up before
    // the count is checked.
    Engine::Runtime::Get().Step(1.0 / 60);
    EXPECT_EQ(announced, 1);

    auto i1 = backend->GetInstallationsTokenAsync(false);
    auto i2 = backend->GetInstallationsTokenAsync(false);
    // The forced request is made while the other two may still be open; it must get a new token
    // without changing theirs.
    auto i3 = backend->GetInstallationsTokenAsync(true);
    ASSERT_TRUE(Ended(i1) && Ended(i2) && Ended(i3));
    EXPECT_EQ(i1.Result(), i2.Result());
    EXPECT_NE(i1.Result(), i3.Result());
    EXPECT_NE(i1.Result(), t1.Result());

    // Gives the error code of the first inner exception. Another exception type, or a task without
    // inner exceptions, throws out of the lambda and fails the test.
    auto code = [](const Task<void>& t) {
        try {
            std::rethrow_exception(t.Exception().InnerExceptions().at(0));
        } catch (const FirebaseException& e) {
            return static_cast<MessagingError>(e.ErrorCode());
        }
    };
    auto perm = backend->RequestPermissionAsync();
    ASSERT_TRUE(Ended(perm));
    ASSERT_TRUE(perm.IsFaulted());
    EXPECT_EQ(code(perm), MessagingError::NoPermission);
    auto badTopic = backend->SubscribeAsync("no spaces allowed");
    auto goodTopic = backend->SubscribeAsync("FirebaseHelper");
    ASSERT_TRUE(Ended(badTopic) && Ended(goodTopic));
    ASSERT_TRUE(badTopic.IsFaulted());
    EXPECT_EQ(code(badTopic), MessagingError::InvalidTopicName);
    EXPECT_TRUE(goodTopic.IsCompletedSuccessfully());
    // The refused topic leaves no trace in the set.
    EXPECT_EQ(backend->SubscribedTopics(), (std::set<std::string>{"FirebaseHelper"}));
}

TEST_F(DesktopFirebaseTest, DestroyingTheBackendCancelsAFetchUnderWay) {
    ConfigServer server;
    config.remoteConfigUrl = server.Url();
    Make();
    server.Hold();
    auto fetch = backend->FetchAsync(std::chrono::seconds(0));
    ASSERT_TRUE(FramesUntil([&] { return server.hits == 1; }));
    // The answer is released from a second thread because the reset below may have to wait for the
    // request to return; with the server on hold and this thread blocked, nobody else could let it
    // go.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Release();
    });
    backend.reset();
    release.join();
    // The task outlives its backend and must be cancelled by the time the reset returns, since no
    // frame runs in between.
    EXPECT_TRUE(fetch.IsCanceled());
}

}  // namespace
