// The network thread passes a download's bytes to the hashing threads in memory chunks while
// there are chunks to spare, and straight through the disk otherwise; whichever way each part of
// a file went, the file is checked as a whole.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "TestSupport.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/engine/Sha256.h"

namespace AssetTest {
namespace {

using Assets::DownloadWorker;

struct Served {
    std::string name, bytes;
};

std::shared_ptr<DownloadWorker::Batch> RunBatch(DownloadWorker& worker,
                                                const std::vector<DownloadWorker::FileTask>& tasks) {
    auto batch =
        worker.StartBatch(std::make_shared<const std::vector<DownloadWorker::FileTask>>(tasks), 4, 2, 20, {});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!batch->finished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return batch;
}

TEST(DownloadWorkerTest, EveryPartOfAFileIsCheckedWhetherItCameInMemoryOrFromDisk) {
    // Files above the in-memory size, of odd lengths, so that chunks end mid-file; one resumes a
    // correct partial file, one a partial file with a wrong first byte, one is damaged in transit once.
    const uint64_t big = DownloadWorker::kSmallFileBytes;
    std::vector<Served> files = {
        {"a.bin", RandomBytes(big + 1, 1)},         {"b.bin", RandomBytes(big + 300'001, 2)},
        {"c.bin", RandomBytes(2 * big + 40, 3)},    {"d.bin", RandomBytes(big + 77'777, 4)},
        {"resumed.bin", RandomBytes(big + 5, 5)},   {"badprefix.bin", RandomBytes(big + 9, 6)},
        {"damaged.bin", RandomBytes(big + 123, 7)},
    };
    // No chunks (all read back), one chunk (files change ways as it comes and goes), the default.
    for (size_t maxChunks : {size_t{0}, size_t{1}, DownloadWorker::kMaxChunks}) {
        SCOPED_TRACE("chunks " + std::to_string(maxChunks));
        TempDir dir;
        for (auto& f : files) WriteFile(dir / "root" / f.name, f.bytes);
        FaultServer server(dir / "root");
        server.Add({.match = "damaged.bin", .times = 1, .corrupt = true});
        server.Add({.match = "", .throttleUs = 200});  // slow enough that the transfers interleave
        std::string partial = files[4].bytes.substr(0, 300'000);
        WriteFile(dir / "temp" / "resumed.bin", partial);
        std::string wrong = files[5].bytes.substr(0, 500'000);
        wrong[0] ^= 1;
        WriteFile(dir / "temp" / "badprefix.bin", wrong);

        std::vector<DownloadWorker::FileTask> tasks;
        for (auto& f : files) {
            tasks.push_back(DownloadWorker::FileTask::Given(
                f.name, {server.url() + "/" + f.name}, (dir / "temp" / f.name).string(),
                (dir / "cache" / f.name).string(), f.bytes.size(),
                Engine::Sha256::Of(
                    std::span(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()))));
        }
        DownloadWorker worker(maxChunks);
        auto batch = RunBatch(worker, tasks);
        ASSERT_TRUE(batch->finished());
        EXPECT_TRUE(batch->status()) << batch->status().message();
        for (auto& f : files) {
            ASSERT_TRUE(fs::exists(dir / "cache" / f.name)) << f.name;
            EXPECT_EQ(Sha256Hex(ReadFile(dir / "cache" / f.name)), Sha256Hex(f.bytes)) << f.name;
        }
        // The partial file was resumed from where it ended; the wrong one and the damaged one were
        // fetched once more from the start.
        bool resumedFromPartial = false;
        for (auto& h : server.hits())
            if (h.path == "/resumed.bin" && h.range == "bytes=300000-") resumedFromPartial = true;
        EXPECT_TRUE(resumedFromPartial);
        EXPECT_EQ(server.Count("badprefix.bin"), 2);
        EXPECT_EQ(server.Count("damaged.bin"), 2);
        EXPECT_FALSE(fs::exists(dir / "temp" / "damaged.bin"));
    }
}

}  // namespace
}  // namespace AssetTest
