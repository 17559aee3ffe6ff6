// The trace written from worker threads while the frame loop runs: every line whole, and each line's
// frame and time taken from one and the same frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

TEST(TraceThreads, TwoWritersWhileFramesRun) {
    Runtime::Get().Reset();
    Log::setEcho(false);
    auto path = fs::temp_directory_path() / ("trace-threads-" + std::to_string(::getpid()) + ".jsonl");
    ASSERT_TRUE(Trace::Open(path.string()));

    constexpr int kLines = 400;
    constexpr double kDt = 0.25;  // exact in binary: time is frame * kDt with no rounding drift
    std::atomic<int> running{2};
    auto writer = [&](int who) {
        for (int i = 0; i < kLines; ++i) {
            if (i % 2)
                Trace::Write("worker", {{"who", who}, {"i", i}});
            else
                Log::Info("worker " + std::to_string(who) + " line " + std::to_string(i));
        }
        running--;
    };
    std::thread a(writer, 1), b(writer, 2);
    long long frames = 0;
    while (running > 0) {
        Runtime::Get().Step(kDt);
        frames++;
    }
    a.join();
    b.join();
    Trace::Close();
    Log::setEcho(true);

    std::ifstream in(path);
    std::string line;
    int count = 0;
    long long last[3] = {0, 0, 0};
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line);  // throws on a torn line
        long long frame = j["frame"];
        double time = j["time"];
        EXPECT_DOUBLE_EQ(time, frame * kDt) << "frame and time of different frames: " << line;
        EXPECT_LE(frame, frames);
        if (j["kind"] == "worker") {
            int who = j["who"];
            EXPECT_GE(frame, last[who]) << "frames never go back for one writer";
            last[who] = frame;
        }
        count++;
    }
    EXPECT_EQ(count, 2 * kLines);
    fs::remove(path);
    Runtime::Get().Reset();
}

// A host's echo sink (the launcher's terminal) gets every message of every thread, one at a time,
// while the listeners still hear the main thread's messages; the echo switch silences the sink too.
TEST(LogEchoSink, GetsEveryMessageOfEveryThreadOneAtATime) {
    Runtime::Get().Reset();
    int echoed = 0, warnings = 0;  // plain ints: the sink runs under the log's write lock
    Log::setEchoSink([&](LogType type, const std::string&) {
        echoed++;
        warnings += type == LogType::Warning;
    });
    int heard = 0;
    Delegate<void(const std::string&, const std::string&, LogType)> listener(
        [&](const std::string&, const std::string&, LogType) { heard++; });
    Log::messageReceived().Add(listener);
    constexpr int kLines = 200;
    auto writer = [&] {
        for (int i = 0; i < kLines; ++i) i % 2 ? Log::Warning("w") : Log::Info("i");
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    Log::Info("main");
    Log::setEcho(false);
    Log::Error("silenced");
    Log::setEcho(true);
    Log::setEchoSink({});
    Log::messageReceived().Remove(listener);
    EXPECT_EQ(echoed, 2 * kLines + 1);
    EXPECT_EQ(warnings, kLines);
    EXPECT_EQ(heard, 2) << "listeners hear the main thread only, the echo switch does not silence them";
}

}  // namespace
