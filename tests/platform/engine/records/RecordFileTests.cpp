// Record saves off the main thread: order, the wait at exit, and a failing file that is logged once
// and retried with a growing delay on the manual clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/AtomicFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/RecordFile.h"
#include "platform/engine/RecordWriter.h"
#include "platform/engine/Runtime.h"
#include "tests/platform/engine/DataFolderTest.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Counts the engine log's lines of one type while it lives.
struct LogLines {
    explicit LogLines(LogType type) : type(type) { Log::messageReceived().Add(Handler()); }
    ~LogLines() { Log::messageReceived().Remove(Handler()); }
    Event<const std::string&, const std::string&, LogType>::Handler Handler() {
        return Event<const std::string&, const std::string&, LogType>::Handler::Bind(this, &LogLines::Seen);
    }
    void Seen(const std::string& text, const std::string&, LogType t) {
        if (t == type) lines.push_back(text);
    }
    LogType type;
    std::vector<std::string> lines;
};

// Records the writes the writer performs, and can hold the writer inside a write until released.
struct WriteProbe {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> written;  // bytes, in the order the writer wrote them
    std::vector<std::thread::id> threads;
    bool hold = false, held = false;

    WriteProbe() {
        RecordWriter::SetWriteFunction([this](const fs::path& path, std::string_view bytes) {
            std::unique_lock lock(mutex);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return !hold; });
            held = false;
            written.emplace_back(bytes);
            threads.push_back(std::this_thread::get_id());
            lock.unlock();
            AtomicFile::Write(path, bytes);
        });
    }
    ~WriteProbe() {
        Release();
        RecordWriter::Flush();
        RecordWriter::SetWriteFunction({});
    }
    void WaitUntilHeld() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return held; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        hold = false;
        cv.notify_all();
    }
};

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using RecordFileTest = DataFolderTest;

TEST_F(RecordFileTest, SavesOfOneFileLandInOrderOffTheMainThread) {
    WriteProbe probe;
    RecordFile file("Test");
    auto path = dir / "record.json";
    {
        std::lock_guard lock(probe.mutex);
        probe.hold = true;
    }
    auto first = file.Save(path, "1");
    probe.WaitUntilHeld();  // "1" is being written; the next saves queue behind it
    auto second = file.Save(path, "2");
    auto third = file.Save(path, "3");
    EXPECT_FALSE(first->isDone()) << "a save completes only after its write";
    probe.Release();
    RecordWriter::Flush();
    Runtime::Get().Step(0.016);  // results reach the main thread
    ASSERT_TRUE(first->isDone() && second->isDone() && third->isDone());
    EXPECT_TRUE(first->Succeeded() && second->Succeeded() && third->Succeeded());
    EXPECT_EQ(Contents(path), "3") << "the newest save is the one on disk";
    std::lock_guard lock(probe.mutex);
    ASSERT_FALSE(probe.written.empty());
    EXPECT_EQ(probe.written.front(), "1");
    EXPECT_EQ(probe.written.back(), "3");
    for (std::size_t i = 1; i < probe.written.size(); ++i)
        EXPECT_LT(probe.written[i - 1], probe.written[i]) << "an older save landed after a newer one";
    for (auto id : probe.threads) EXPECT_NE(id, std::this_thread::get_id()) << "written on the main thread";
}

TEST_F(RecordFileTest, AFailingFileIsLoggedOnceAndRetriedWithAGrowingDelay) {
    LogLines errors(LogType::Error);
    LogLines infos(LogType::Log);
    RecordFile file("Test");
    // A folder replaced by a file: every write below it fails until the folder is back.
    fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "not a folder";
    auto path = blocked / "record.json";

    auto op = file.Save(path, "v1");
    RecordWriter::Flush();
    Runtime::Get().Step(0.016);
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->Succeeded());
    ASSERT_TRUE(op->error().has_value());
    EXPECT_TRUE(file.failing());

    // Frames of 0.1 s on the manual clock: the attempts come at growing intervals, without a
    // line of their own, and a later change waits for the next attempt instead of writing at once.
    std::vector<double> attempts;
    long long writes = RecordWriter::CompletedWrites();
    double now = 0;
    for (int frame = 0; frame < 160; ++frame) {
        if (frame == 5) file.SaveWhenDue(path, "v2");
        Runtime::Get().Step(0.1);
        now += 0.1;
        RecordWriter::Flush();
        if (RecordWriter::CompletedWrites() != writes) {
            writes = RecordWriter::CompletedWrites();
            attempts.push_back(now);
        }
    }
    ASSERT_GE(attempts.size(), 3u) << "failed writes are tried again";
    EXPECT_LE(attempts.size(), 6u) << "retries back off instead of running every frame";
    for (std::size_t i = 2; i < attempts.size(); ++i)
        EXPECT_GT(attempts[i] - attempts[i - 1], attempts[i - 1] - attempts[i - 2] + 0.05)
            << "the delay grows";
    EXPECT_EQ(errors.lines.size(), 1u) << "the failure is logged once";

    // The folder comes back: the next retry writes the newest bytes and says so once.
    fs::remove(blocked);
    fs::create_directories(blocked);
    for (int frame = 0; frame < 700 && file.failing(); ++frame) {
        Runtime::Get().Step(0.1);
        RecordWriter::Flush();
    }
    Runtime::Get().Step(0.1);
    EXPECT_FALSE(file.failing());
    EXPECT_EQ(Contents(path), "v2");
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(infos.lines.size(), 1u);
}

TEST_F(RecordFileTest, PreferencesThatCannotBeWrittenLogOnceAndStopTryingEveryFrame) {
    LogLines errors(LogType::Error);
    fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "not a folder";
    Application::setPersistentDataFolder(blocked.string());
    Preferences::Reload();
    long long writes = RecordWriter::CompletedWrites();
    for (int frame = 0; frame < 100; ++frame) {
        Preferences::SetInt("frame", frame);  // a game that changes a preference every frame
        Runtime::Get().Step(0.02);
        RecordWriter::Flush();
    }
    EXPECT_EQ(errors.lines.size(), 1u) << "one line for the failure, not one per frame";
    EXPECT_LE(RecordWriter::CompletedWrites() - writes, 4)
        << "2 s of frames: the first write and a retry or two";
    EXPECT_TRUE(Preferences::SaveFailing());
}

TEST_F(RecordFileTest, QuitWritesEveryPendingSaveAndReloadSeesIt) {
    WriteProbe probe;
    {
        std::lock_guard lock(probe.mutex);
        probe.hold = true;
    }
    Preferences::SetString("k", "at quit");
    std::thread release([&] {
        probe.WaitUntilHeld();
        probe.Release();
    });
    Runtime::Get().RequestQuit();
    Runtime::Get().Step(0.016);  // the quit's frame returns only once the write has finished
    release.join();
    EXPECT_NE(Contents(dir / "prefs.json").find("at quit"), std::string::npos);
    Preferences::SetString("k", "later");
    Preferences::Save();
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("k"), "later") << "a reload waits for the saves handed over";
}

}  // namespace
