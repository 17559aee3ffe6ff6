// The demo as a player runs it: packed by scripts/demo-pack.sh, served by resserver, and played by
// the launcher executable on the manual clock until the game quits. Each run's trace tells what the
// game did; resserver's request log tells what was downloaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/assets/TestSupport.h"

namespace {

using AssetTest::BuildDir;
using AssetTest::ChildProcess;
using AssetTest::ReadFile;
using AssetTest::ResServer;
using AssetTest::TempDir;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kPlay = "root/LoadingPanel/firstGame/btnPlay";
// ExpectFullSession looks up each of these names in the "steps" object of the game's "done" entry,
// so a name must be spelled as the game writes it.
const std::vector<std::string> kSteps = {"sdk", "bi", "ad", "purchase", "save", "dlc", "timer", "clock"};

// Waits for the child on the wall clock; a run that hangs is killed and fails the test.
int WaitAtMost(ChildProcess& child, double seconds) {
    // The steady clock does not jump when the system time is changed, so the limit holds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (child.Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            child.Kill(SIGKILL);
            // Waiting after the kill reaps the child. The -1 returned then fails the callers' own
            // checks for status 0 as well.
            child.Wait();
            ADD_FAILURE() << "the process did not end within " << seconds << " s";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return child.Wait();
}

// The result of one launch: the exit status, the trace parsed line by line, and the launcher's
// terminal output. The queries below keep the trace's order, which lets the tests compare event
// lists exactly.
struct LauncherRun {
    int status = -1;
    std::vector<Json> trace;
    std::string output;

    std::vector<Json> Demo(const std::string& step) const {
        std::vector<Json> out;
        // value() with a default lets entries that lack "kind" or "step" pass by without an
        // exception.
        for (const auto& e : trace)
            if (e.value("kind", "") == "demo" && e.value("step", "") == step) out.push_back(e);
        return out;
    }
    std::vector<std::string> Events(const std::string& step) const {
        std::vector<std::string> out;
        for (const auto& e : Demo(step))
            if (e.contains("event")) out.push_back(e["event"]);
        return out;
    }
    bool Has(const std::string& kind) const {
        return std::any_of(trace.begin(), trace.end(),
                           [&](const Json& e) { return e.value("kind", "") == kind; });
    }
    // Failure text: the status, the demo and error entries, and the last 2000 bytes of output. An
    // output of 5000 bytes is shown from byte 3000, a shorter one from its start.
    std::string Context() const {
        std::string demo;
        for (const auto& e : trace)
            if (e.value("kind", "") == "demo" || e.value("level", "") == "Error") demo += e.dump() + "\n";
        return "status " + std::to_string(status) + "\n" + demo +
               output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
    }
};

// One packed demo on its own server, with one device (the data folder) that keeps its state
// between runs.
class DemoRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "pack/server");
        // The server has to exist before packing, because the pack script is given its address;
        // its folder has to exist before the server.
        server_ = std::make_unique<ResServer>(dir_ / "pack/server");
        ChildProcess pack({"/bin/bash", (fs::path(LAUNCHER_SOURCE_DIR) / "scripts/demo-pack.sh").string(),
                           (dir_ / "pack").string(), server_->url(), BuildDir().string()},
                          dir_ / "pack.log");
        ASSERT_EQ(WaitAtMost(pack, 120), 0) << ReadFile(dir_ / "pack.log");
    }

    LauncherRun Launch(std::vector<std::string> extra, bool press = true) {
        // The counter goes up here and is reused for the log name, so the first run writes
        // trace1.jsonl and launcher1.log and later runs do not overwrite them. The data folder
        // carries no number: it is the device shared by all launches of a test.
        auto trace = dir_ / ("trace" + std::to_string(++runs_) + ".jsonl");
        auto log = dir_ / ("launcher" + std::to_string(runs_) + ".log");
        std::vector<std::string> argv = {(BuildDir() / "bin/launcher").string(),
                                         "--settings",
                                         (dir_ / "pack/settings.json").string(),
                                         "--resources",
                                         (dir_ / "pack/resources").string(),
                                         "--builtin",
                                         (dir_ / "pack/builtin").string(),
                                         "--data",
                                         (dir_ / "data").string(),
                                         "--headless",
                                         "--fast",
                                         "--trace",
                                         trace.string()};
        if (press) argv.insert(argv.end(), {"--press", kPlay});
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Must come before the child is created, since the child copies this process's environment
        // when it starts.
        JvmSanitizerEnv();
        ChildProcess launcher(argv, log);
        LauncherRun run;
        run.status = WaitAtMost(launcher, 180);
        run.output = ReadFile(log);
        // Read only after the launcher has ended, so that the trace is complete. A line that is
        // not valid JSON throws and fails the test.
        std::istringstream lines(ReadFile(trace));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) run.trace.push_back(Json::parse(line));
        return run;
    }

    // Children inherit the embedded Java machine's sanitizer settings (AssetTest::JvmSanitizerEnv).
    void JvmSanitizerEnv() {
        for (const auto& entry : AssetTest::JvmSanitizerEnv(dir_.path())) {
            // Splits at the first equals sign only, so a value that contains one stays whole:
            // "A=b=c" becomes A with b=c.
            auto eq = entry.find('=');
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

    // Bundle requests the server answered so far.
    int BundleDownloads() const {
        // The server's log covers its whole life, so a caller learns what one launch fetched by
        // comparing the counts before and after it.
        std::istringstream lines(server_->log());
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find("GET ") != std::string::npos && line.find("/bundles/") != std::string::npos) n++;
        return n;
    }

    // The whole session ran: every step succeeded, the game quit, the launcher said 0.
    static void ExpectFullSession(const LauncherRun& run) {
        EXPECT_EQ(run.status, 0) << run.Context();
        auto done = run.Demo("done");
        // An ASSERT in a helper returns from the helper alone; the calling test goes on with its
        // next line.
        ASSERT_EQ(done.size(), 1u) << run.Context();
        for (const auto& step : kSteps)
            EXPECT_EQ(done[0]["steps"].value(step, false), true) << step << "\n" << run.Context();
        EXPECT_TRUE(run.Has("quit")) << run.Context();
        EXPECT_EQ(run.Events("ad"), (std::vector<std::string>{"loaded", "shown", "rewarded", "closed"}));
        EXPECT_EQ(run.Events("save"), (std::vector<std::string>{"previous", "saved", "loaded"}));
        // Counted rather than merely found, so an event sent twice fails as well.
        auto bi = std::count_if(run.trace.begin(), run.trace.end(), [](const Json& e) {
            return e.value("kind", "") == "bi" && e.value("id", "") == "RE_demo_level";
        });
        EXPECT_EQ(bi, 1);
        // ... and reached the commerce SDK's event report.
        auto reported = std::count_if(run.trace.begin(), run.trace.end(), [](const Json& e) {
            return e.value("kind", "") == "native" && e.value("method", "") == "reportEvent" &&
                   e["args"].is_array() && !e["args"].empty() && e["args"][0] == "RE_demo_level";
        });
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(run.Demo("timer").size(), 3u);
        // Each paid order reaches the game once, and the purchase ends verified.
        std::vector<std::string> orders;
        for (const auto& e : run.Demo("purchase"))
            if (e.value("event", "") == "delivered") orders.push_back(e["order"]);
        // A set drops repeats, so equal sizes mean that no order was delivered twice: two
        // deliveries of one order give 2 against 1. No deliveries at all would also pass, hence
        // the next check.
        EXPECT_EQ(orders.size(), std::set<std::string>(orders.begin(), orders.end()).size());
        EXPECT_FALSE(orders.empty());
        auto events = run.Events("purchase");
        EXPECT_NE(std::find(events.begin(), events.end(), "verified"), events.end());
    }

    static int Coins(const LauncherRun& run) {
        auto done = run.Demo("done");
        // -1 stands for a run that never wrote its "done" entry or gave no coins there.
        return done.empty() ? -1 : done[0].value("coins", -1);
    }

    // Declared before the server, so it is destroyed after it and the folder outlives the process
    // serving from it.
    TempDir dir_;
    std::unique_ptr<ResServer> server_;
    int runs_ = 0;
};

TEST_F(DemoRun, FirstLaunchAsksForConsentDownloadsTheForestAndQuits_SecondLaunchDownloadsNothing) {
    LauncherRun first = Launch({});
    ExpectFullSession(first);
    EXPECT_EQ(first.Events("consent"), (std::vector<std::string>{"shown", "given"}));
    EXPECT_EQ(first.Events("dlc"), (std::vector<std::string>{"download", "downloaded", "ready"}));
    // Kept as the baseline: the second launch must leave this count unchanged.
    int downloaded = BundleDownloads();
    EXPECT_GT(downloaded, 0);
    // The launcher's record keeps the consent and the owned pack, once.
    auto record = Json::parse(ReadFile(dir_ / "data/LaunchLocalData.json"));
    EXPECT_EQ(record["IsFristEntry"], false);
    EXPECT_EQ(record["dlc"]["$values"], Json::array({"forest"}));

    LauncherRun second = Launch({});
    ExpectFullSession(second);
    EXPECT_TRUE(second.Events("consent").empty()) << second.Context();
    EXPECT_EQ(second.Events("dlc"), (std::vector<std::string>{"owned", "ready"}));
    EXPECT_EQ(BundleDownloads(), downloaded) << "the second launch downloaded again:\n" << server_->log();
    // The remote save carries the coins over: this session's earnings on top of the first one's.
    EXPECT_GT(Coins(second), Coins(first));
    // The first "save" entry is the "previous" one, as ExpectFullSession has checked. Its coins
    // are what the second session found in the save, so they must equal the first session's final
    // count.
    EXPECT_EQ(second.Demo("save")[0].value("coins", -1), Coins(first));
    EXPECT_EQ(Json::parse(ReadFile(dir_ / "data/LaunchLocalData.json"))["dlc"]["$values"],
              Json::array({"forest"}));
}

TEST_F(DemoRun, RunsOnTheMobileFacesOfTheCommerceSdk) {
    for (std::string platform : {"android", "ios"}) {
        SCOPED_TRACE(platform);
        // Each platform starts as a new device; otherwise the second one would find the consent
        // and the owned pack left by the first.
        fs::remove_all(dir_ / "data");
        LauncherRun run = Launch({"--platform", platform});
        ExpectFullSession(run);
        auto native = std::count_if(run.trace.begin(), run.trace.end(), [&](const Json& e) {
            return e.value("kind", "") == "native" && e.value("face", "") == platform;
        });
        EXPECT_GT(native, 0) << "no request went through the " << platform << " face";
    }
}

TEST_F(DemoRun, WithoutThePlayButtonTheGameWaitsAtTheConsentAndAsksAgainNextTime) {
    // No button is pressed, so only the time limit ends this run. The 600 seconds pass on the
    // manual clock, frame by frame, and have to fit within the 180 seconds of real time that
    // Launch allows.
    LauncherRun waiting = Launch({"--until", "seconds:600"}, false);
    EXPECT_EQ(waiting.status, 0) << waiting.Context();  // the entry point ran
    EXPECT_EQ(waiting.Events("consent"), (std::vector<std::string>{"shown"}));
    // The game must not begin its SDK step before the player has consented.
    EXPECT_TRUE(waiting.Demo("sdk").empty()) << waiting.Context();
    EXPECT_FALSE(waiting.Has("quit"));

    // The same data folder again: a consent that was shown but not given leaves no record, so the
    // box appears once more and this time the press answers it.
    LauncherRun next = Launch({});
    ExpectFullSession(next);
    EXPECT_EQ(next.Events("consent"), (std::vector<std::string>{"shown", "given"}));
}

}  // namespace
