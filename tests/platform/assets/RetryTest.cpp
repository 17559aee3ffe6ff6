// Retries against a server that is full: the waits grow and are spread, a 503 or 429 with
// Retry-After waits what the server asks (bounded), the number of tries stays what the caller gave,
// a batch runs fewer transfers at once after failures and more again as files arrive, and a pass
// completes once the server recovers. The worker's waits run on a manual clock that the test steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/RetryPolicy.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Sha256.h"
#include "platform/engine/Trace.h"

namespace AssetTest {
namespace {

using Assets::DownloadWorker;
using Assets::RetryPolicy;
using Ms = std::chrono::milliseconds;

// ---- the policy alone ----

TEST(RetryPolicyTest, TheCeilingDoublesFromTheFirstDelayUpToTheCap) {
    RetryPolicy policy({.firstDelay = Ms(1000), .cap = Ms(10000), .retryAfterCap = Ms(30000)}, 1);
    struct Case {
        int failedTries;
        long long ceilingMs;
    };
    for (auto c : {Case{0, 1000}, Case{1, 1000}, Case{2, 2000}, Case{3, 4000}, Case{4, 8000}, Case{5, 10000},
                   Case{40, 10000}, Case{1 << 30, 10000}}) {
        SCOPED_TRACE(c.failedTries);
        EXPECT_EQ(policy.Ceiling(c.failedTries).count(), c.ceilingMs);
        for (int i = 0; i < 200; ++i) {
            auto d = policy.Delay(c.failedTries);
            EXPECT_GE(d.count(), 0);
            EXPECT_LE(d.count(), c.ceilingMs);
        }
    }
}

TEST(RetryPolicyTest, DevicesThatFailedTogetherAreSpreadOverTheWholeCeiling) {
    // 500 devices (seeds) after the same failure: their first waits cover the second evenly, not
    // one step that all of them take together.
    std::vector<long long> waits;
    for (uint64_t device = 0; device < 500; ++device)
        waits.push_back(RetryPolicy({}, device).Delay(1).count());
    std::set<long long> distinct(waits.begin(), waits.end());
    EXPECT_GT(distinct.size(), 300u);
    int quarters[4] = {};
    for (auto w : waits) ++quarters[std::min<long long>(3, w / 250)];
    for (int q : quarters) EXPECT_GT(q, 75) << "a quarter of the second is left out";
    // A seed gives the same waits again (what the tests below rely on).
    RetryPolicy a({}, 7), b({}, 7);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(a.Delay(i), b.Delay(i));
}

TEST(RetryPolicyTest, RetryAfterIsWaitedUpToItsCapWithALittleSpread) {
    RetryPolicy::Settings s{.firstDelay = Ms(1000), .cap = Ms(10000), .retryAfterCap = Ms(30000)};
    struct Case {
        const char* name;
        long long askedMs;
        long long atLeastMs, atMostMs;
    };
    for (auto c :
         {Case{"two seconds", 2000, 2000, 3000}, Case{"longer than any backoff", 25000, 25000, 26000},
          Case{"an hour is capped", 3600'000, 30000, 31000}}) {
        SCOPED_TRACE(c.name);
        for (uint64_t device = 0; device < 50; ++device) {
            RetryPolicy policy(s, device);
            auto d = policy.Delay(1, Ms(c.askedMs)).count();
            EXPECT_GE(d, c.atLeastMs);
            EXPECT_LE(d, c.atMostMs);
            EXPECT_LE(d, policy.MaxWait().count());
        }
    }
    EXPECT_TRUE(RetryPolicy::HonoursRetryAfter(503));
    EXPECT_TRUE(RetryPolicy::HonoursRetryAfter(429));
    EXPECT_FALSE(RetryPolicy::HonoursRetryAfter(500));
    EXPECT_FALSE(RetryPolicy::HonoursRetryAfter(200));
}

// ---- the worker on the manual clock ----

struct File {
    std::string name, bytes;
};

// Files served from a folder by a fault server, a worker whose waits run on a manual clock, and
// the retry lines of the trace.
class RetryWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::Trace::Open((dir / "trace.jsonl").string()));
        files.clear();
        for (int i = 0; i < 12; ++i)
            files.push_back({"f" + std::to_string(i) + ".bin", RandomBytes(20'000 + 997 * i, 40 + i)});
        for (auto& f : files) WriteFile(dir / "root" / f.name, f.bytes);
        server = std::make_unique<FaultServer>(dir / "root");
        worker = std::make_unique<DownloadWorker>(
            DownloadWorker::kMaxChunks,
            DownloadWorker::Timing{.retry = settings, .seed = 11, .clock = &clock});
    }
    void TearDown() override {
        worker.reset();
        Engine::Trace::Close();
    }

    std::shared_ptr<DownloadWorker::Batch> Start(size_t count, int maxConcurrent = 10, int retries = 3) {
        std::vector<DownloadWorker::FileTask> tasks;
        for (size_t i = 0; i < count; ++i) {
            auto& f = files[i];
            tasks.push_back(DownloadWorker::FileTask::Given(
                f.name, {server->url() + "/" + f.name}, (dir / "temp" / f.name).string(),
                (dir / "cache" / f.name).string(), f.bytes.size(),
                Engine::Sha256::Of(
                    std::span(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()))));
        }
        return worker->StartBatch(
            std::make_shared<const std::vector<DownloadWorker::FileTask>>(std::move(tasks)), maxConcurrent,
            retries, 20, {});
    }

    // Real time for the network thread to act (it polls at least every 50 ms); the manual clock
    // stands still meanwhile. True once pred holds.
    static bool Eventually(const std::function<bool()>& pred, double seconds = 20) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(Ms(2));
        }
        return true;
    }
    // Steps the manual clock in small steps until pred holds (at most `seconds` of it).
    bool StepUntil(const std::function<bool()>& pred, double seconds = 120, double step = 0.05) {
        for (double t = 0; t <= seconds; t += step) {
            if (Eventually(pred, 0.01)) return true;
            clock.Advance(step);
        }
        return pred();
    }

    std::vector<nlohmann::json> RetryLines() {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.value("kind", "") == "retry") out.push_back(j);
        }
        return out;
    }

    void ExpectCached(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(fs::exists(dir / "cache" / files[i].name)) << files[i].name;
            EXPECT_EQ(Sha256Hex(ReadFile(dir / "cache" / files[i].name)), Sha256Hex(files[i].bytes));
        }
    }

    TempDir dir;
    RetryPolicy::Settings settings{.firstDelay = Ms(1000), .cap = Ms(10000), .retryAfterCap = Ms(5000)};
    Engine::ManualClock clock;
    std::vector<File> files;
    std::unique_ptr<FaultServer> server;
    std::unique_ptr<DownloadWorker> worker;
};

TEST_F(RetryWorkerTest, WaitsGrowAndEveryFailedTryCountsOnceWhateverTheServerDid) {
    // A 503 without a body, a closed connection, a refused connection: each is one failed try, and
    // the file is asked for 1 + 3 times in all, with growing waits in between.
    struct Case {
        const char* name;
        FaultRule rule;
        bool refused;
        const char* reason;
    };
    for (auto c : {Case{"503", {.match = "f0", .status = 503}, false, "http 503"},
                   Case{"closed", {.match = "f0", .cutAfter = 0}, false, "closed"},
                   Case{"refused", {}, true, "refused"}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(dir / "temp");
        SetUp();
        server->Add(c.rule);
        std::string url = server->url() + "/f0.bin";
        if (c.refused) url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/f0.bin";
        auto batch = worker->StartBatch(
            std::make_shared<const std::vector<DownloadWorker::FileTask>>(std::vector{
                DownloadWorker::FileTask::Given("f0.bin", {url}, (dir / "temp/f0.bin").string(),
                                                (dir / "cache/f0.bin").string(), files[0].bytes.size(), {})}),
            10, 3, 20, {});
        ASSERT_TRUE(StepUntil([&] { return batch->finished(); }));
        EXPECT_FALSE(batch->status());
        EXPECT_NE(batch->status().message().find("(4 tries)"), std::string::npos)
            << batch->status().message();
        if (!c.refused) {
            EXPECT_EQ(server->Count("f0.bin"), 4);
        }
        auto lines = RetryLines();
        ASSERT_EQ(lines.size(), 3u);
        // The worker's waits are its policy's: the same seed draws the same ones.
        RetryPolicy same(settings, 11);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(lines[i]["delay"].get<double>(),
                             static_cast<double>(same.Delay(i + 1).count()) / 1000);
            EXPECT_EQ(lines[i]["file"], "f0.bin");
            EXPECT_EQ(lines[i]["attempt"], i + 1);
            EXPECT_EQ(lines[i]["reason"], c.reason);
            EXPECT_LE(lines[i]["delay"].get<double>(), 1.0 * (1 << i))
                << "wait " << i + 1 << " above its ceiling";
        }
    }
}

TEST_F(RetryWorkerTest, RetryAfterIsWaitedOnTheClockAndHoldsTheWholeBatch) {
    // The seconds form and the HTTP-date form; the second of an hour is bounded by the cap (5 s here).
    char date[64];
    std::time_t in4 = std::time(nullptr) + 4;
    std::tm tm{};
    gmtime_r(&in4, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    struct Case {
        const char* name;
        int status;
        std::string retryAfter;
        double atLeast, atMost;
    };
    for (auto c : {Case{"503 seconds", 503, "3", 3.0, 4.0}, Case{"429 seconds", 429, "2", 2.0, 3.0},
                   Case{"503 date", 503, date, 2.0, 5.0}, Case{"an hour", 503, "3600", 5.0, 6.0}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(dir / "cache");
        SetUp();
        server->Add({.match = "f0", .times = 1, .status = c.status, .retryAfter = c.retryAfter});
        // The others are slow to start so that f0's answer comes while they wait to begin.
        auto batch = Start(4, 1);
        ASSERT_TRUE(Eventually([&] { return worker->ServerWaitSecondsLeft().has_value(); }));
        double left = *worker->ServerWaitSecondsLeft();
        EXPECT_GE(left, c.atLeast - 0.01);
        EXPECT_LE(left, c.atMost);
        int asked = server->requests();
        // Just before the wait is over nothing has been asked for, not even the other files.
        clock.Advance(left - 0.2);
        std::this_thread::sleep_for(Ms(200));
        EXPECT_EQ(server->requests(), asked);
        EXPECT_TRUE(worker->ServerWaitSecondsLeft().has_value());
        ASSERT_TRUE(StepUntil([&] { return batch->finished(); }));
        EXPECT_TRUE(batch->status()) << batch->status().message();
        EXPECT_EQ(server->Count("f0.bin"), 2);
        ExpectCached(4);
        auto lines = RetryLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["reason"], "http " + std::to_string(c.status));
        EXPECT_GE(lines[0]["delay"].get<double>(), c.atLeast - 0.01);
        EXPECT_FALSE(worker->ServerWaitSecondsLeft().has_value());
    }
}

TEST_F(RetryWorkerTest, FewerTransfersAtOnceAfterFailuresAndMoreAgainAsFilesArrive) {
    // The first try of every file fails: the batch drops to one transfer at once, then climbs back
    // to its limit of 10, and never above, as the files come.
    server->Add({.match = ".bin", .times = static_cast<int>(files.size()), .status = 503});
    auto batch = Start(files.size(), 10, 3);
    int lowest = 10, highest = 0;
    ASSERT_TRUE(StepUntil([&] {
        lowest = std::min(lowest, batch->allowedConcurrent());
        highest = std::max(highest, batch->allowedConcurrent());
        return batch->finished();
    }));
    EXPECT_TRUE(batch->status()) << batch->status().message();
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 10);
    EXPECT_EQ(batch->allowedConcurrent(), 10);
    ExpectCached(files.size());

    // Halved by each failed try, down to 1 and not below.
    TearDown();
    fs::remove_all(dir / "cache");
    SetUp();
    server->Add({.match = ".bin", .status = 503});
    auto failing = Start(files.size(), 10, 1);
    ASSERT_TRUE(StepUntil([&] { return failing->finished(); }));
    EXPECT_FALSE(failing->status());
    EXPECT_EQ(failing->allowedConcurrent(), 1);
    EXPECT_LE(server->maxInFlight(), 10);
}

TEST_F(RetryWorkerTest, APassThatMeetsAFullServerCompletesOnceTheServerRecovers) {
    // A server limited to 2 answers at once that also turns away one request in 3 with Retry-After;
    // the test lifts both part-way, as a server that recovers would.
    server->LimitConnections(2, "1");
    server->Add({.match = ".bin", .oneIn = 3, .status = 503, .retryAfter = "1"});
    server->Add({.match = "", .throttleUs = 300});
    auto batch = Start(files.size(), 10, 3);
    ASSERT_TRUE(StepUntil([&] { return batch->filesDone() >= 3 || batch->finished(); }));
    server->Clear();
    server->LimitConnections(0);
    ASSERT_TRUE(StepUntil([&] { return batch->finished(); }));
    EXPECT_TRUE(batch->status()) << batch->status().message();
    ExpectCached(files.size());
    EXPECT_FALSE(RetryLines().empty());
}

TEST_F(RetryWorkerTest, AFetchWaitsBetweenItsAddressesAndNeverPastItsDeadline) {
    WriteFile(dir / "root" / "version.json", "{}");
    server->Add({.match = "version", .times = 1, .status = 503, .retryAfter = "2"});
    auto fetch = worker->StartFetch(
        {server->url() + "/version.json?t=1", server->url() + "/version.json?t=2"}, 30, 1024);
    ASSERT_TRUE(Eventually([&] { return worker->ServerWaitSecondsLeft().has_value(); }));
    double left = *worker->ServerWaitSecondsLeft();
    EXPECT_GE(left, 1.99);
    EXPECT_LE(left, 3.0);
    std::this_thread::sleep_for(Ms(100));
    EXPECT_EQ(server->Count("version"), 1);
    ASSERT_TRUE(StepUntil([&] { return fetch->done(); }));
    EXPECT_TRUE(fetch->ok()) << fetch->error();
    EXPECT_EQ(server->Count("version"), 2);
    auto lines = RetryLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], "version.json");
    EXPECT_EQ(lines[0]["reason"], "http 503");

    // One address that says when to come back is asked again after each wait, within the deadline.
    server->Add({.match = "version", .times = 2, .status = 429, .retryAfter = "1"});
    auto told = worker->StartFetch({server->url() + "/version.json?t=5"}, 30, 1024);
    ASSERT_TRUE(StepUntil([&] { return told->done(); }));
    EXPECT_TRUE(told->ok()) << told->error();
    EXPECT_EQ(server->Count("version"), 5);
    lines = RetryLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["attempt"], 2);
    EXPECT_EQ(lines[2]["reason"], "http 429");
    server->Clear();

    // A wait that would end after the deadline ends at it, and the fetch fails as timed out; the
    // number of addresses tried stays what was given.
    server->Add({.match = "version", .status = 503, .retryAfter = "3600"});
    auto late = worker->StartFetch({server->url() + "/version.json?t=3", server->url() + "/version.json?t=4"},
                                   3, 1024);
    ASSERT_TRUE(StepUntil([&] { return late->done(); }, 10));
    EXPECT_FALSE(late->ok());
    EXPECT_NE(late->error().find("timed out"), std::string::npos) << late->error();
    EXPECT_EQ(server->Count("version"), 6);
}

}  // namespace
}  // namespace AssetTest
