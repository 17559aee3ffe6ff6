#pragma once
// The download's hashing threads. Each file that the network thread downloads to disk has a job
// here that follows it as its bytes arrive: a chunk the network thread wrote out and passed on is
// hashed in memory where it lies (then reused), and what reached the disk without one (a resumed
// file's first part, bytes that came while every chunk was out) is read back from the page cache.
// So the network thread never hashes, and a finished file needs no second pass: its digest is ready
// when its last byte is. A complete file that matches its manifest entry (size and SHA-256, and the
// file on disk has that size) is moved into the cache here (CacheStore::MoveIntoCache); a small
// file kept in memory is checked in one piece and stored (CacheStore::StoreIntoCache). A file that
// travels as a zstd frame or a delta is hashed as it came and, piece by piece in the same pass,
// decoded by its BundleBuilder into the plain bundle beside it, which is what moves into the cache
// once both forms check out. Each ended job becomes a Result that the network thread takes
// (TakeResults); the pool calls `wake` then.
//
// Owned by the DownloadWorker, which stops it (Stop) after its network thread has ended. Begin,
// AddChunk, Written, End, Check and CheckHeld are for the network thread; the hashing threads run
// everything else. A job keeps its batch (and so its task) and its route alive.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/ChunkPool.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/assets/SmallFileBudget.h"

namespace Assets {

class HashingPool {
  public:
    // Bytes of a gathering chunk, and of a piece read back from disk; new bytes of a file wake a
    // hashing thread once per this many.
    static constexpr size_t kChunkBytes = 256 * 1024;

    // `threads` hashing threads (at least 1); `wake` tells the network thread of new results.
    HashingPool(unsigned threads, std::function<void()> wake);
    ~HashingPool();  // stops
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;
    // Ends the threads (what is queued is dropped). Idempotent.
    void Stop();

    struct Job;
    using Route = std::shared_ptr<const FileTask::Route>;
    struct Result {
        std::shared_ptr<DownloadWorker::Batch> batch;
        size_t index = 0;
        Route route;
        bool ok = false;
        bool restart = false;   // the bytes are wrong: drop the file
        bool fatal = false;     // the cache cannot take the file: no further tries
        bool fallback = false;  // a delta that cannot give the bundle: fetch the whole file instead
        std::string error;
    };

    // A job for file `index` of `batch` fetched by `route`, whose temporary file holds `have` bytes
    // already (hashed from disk while the rest arrives). A route that builds the bundle starts its
    // output file here.
    std::shared_ptr<Job> Begin(std::shared_ptr<DownloadWorker::Batch> batch, Route route, size_t index,
                               uint64_t have);
    // A chunk of the file, on disk already at `offset`, passed on to be hashed from memory.
    void AddChunk(const std::shared_ptr<Job>& job, uint64_t offset, size_t size, ChunkPool::Buffer bytes);
    // Bytes [0, written) of the job's file are on disk; hashing threads may read them.
    void Written(const std::shared_ptr<Job>& job, uint64_t written, bool force);
    // The file is complete (check and move it once hashed) or the attempt ended (drop the job).
    void End(const std::shared_ptr<Job>& job, bool complete);
    // Checks a temporary file already complete on disk (`have` bytes), then moves it as above.
    void Check(std::shared_ptr<DownloadWorker::Batch> batch, Route route, size_t index, uint64_t have);
    // Checks a small file held in memory in one piece, then stores it into the cache.
    void CheckHeld(std::shared_ptr<DownloadWorker::Batch> batch, Route route, size_t index,
                   std::unique_ptr<SmallFileBudget::Hold> held);

    // Results since the last call.
    std::vector<Result> TakeResults();

  private:
    void Run();
    std::shared_ptr<Job> Next();  // waits; null when stopping
    void HashAvailable(Job& job, std::vector<uint8_t>& buffer);
    // After hashing: true when the job goes on (more came, or its transfer has not ended).
    bool Requeue(const std::shared_ptr<Job>& job);
    static Result Conclude(Job& job);
    static Result ConcludeHeld(Job& job);
    void Publish(Result r);
    void Enqueue(const std::shared_ptr<Job>& job);

    std::function<void()> wake_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool stop_ = false;
    std::deque<std::shared_ptr<Job>> queue_;  // jobs with bytes to hash (each at most once)
    std::vector<Result> done_;
};

}  // namespace Assets
