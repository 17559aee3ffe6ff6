#pragma once
// The asset layer's network thread: the transfer loop. It runs every transfer through one libcurl
// multi handle (connections are kept and reused) and writes bundle downloads to temporary files,
// gathering the bytes in chunks that it writes out with one call each and passes on to the
// HashingPool, which follows each file as its bytes reach the disk and moves a checked file into
// the cache (CacheStore). A small file (SmallFileBudget) is kept in memory instead while it
// arrives and handed to the pool whole, so per file the network thread neither opens nor writes a
// file. The main thread never waits on either: it hands over requests and polls their shared
// state (Fetch, Batch) from the frame loop.
//
// Shared by AssetSystem and the helper threads that wait on its fetches; AssetSystem::Shutdown
// stops it (Stop), after which new requests fail at once and waiting ones read as failed. Start*,
// Stop and the accessors of Fetch and Batch may be called from any thread; everything else runs on
// the worker thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/AssetStatus.h"
#include "platform/assets/CacheStore.h"
#include "platform/assets/ChunkPool.h"
#include "platform/assets/FileTask.h"
#include "platform/assets/PackageManifest.h"
#include "platform/assets/RetryPolicy.h"
#include "platform/assets/SmallFileBudget.h"
#include "platform/engine/Sha256.h"

namespace Engine {
class IClock;
}

namespace Assets {

class HashingPool;

class DownloadWorker {
  public:
    // Gathering chunks in use at most (see Store); 0 sends every byte straight to disk.
    static constexpr size_t kMaxChunks = 32;
    explicit DownloadWorker(size_t maxChunks = kMaxChunks);
    // When failed tries come again (see RetryPolicy), and on which clock the waits and the fetches'
    // deadlines run: the steady clock when `clock` is null, else that clock, which must outlive the
    // worker and may be read from its thread (a manual clock lets tests step through the waits).
    struct Timing {
        RetryPolicy::Settings retry;
        std::optional<uint64_t> seed;
        Engine::IClock* clock = nullptr;
    };
    DownloadWorker(size_t maxChunks, Timing timing);
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker&) = delete;
    DownloadWorker& operator=(const DownloadWorker&) = delete;
    // Ends every transfer and the threads; requests read as failed. Idempotent.
    void Stop();
    // Whether Stop has been called: what waits for the cache gives up then.
    bool Stopped();

    // While nothing runs but something waits for a further try (every transfer failed and the
    // server is being given time): the seconds until the next try, else none. Any thread.
    std::optional<double> ServerWaitSecondsLeft() const;

    // An in-memory GET (version file, manifest). The URLs are tried in order within one total
    // time-out, with a retry wait between them; a 503 or 429 with Retry-After has the same URL
    // asked again after the wait while the time-out allows (the server said when to come back).
    // The answer must be HTTP 200 and at most maxBytes long.
    class Fetch {
      public:
        bool done() const { return done_.load(std::memory_order_acquire); }
        // Valid once done().
        bool ok() const { return ok_; }
        const std::vector<uint8_t>& body() const { return body_; }
        const std::string& error() const { return error_; }
        // Blocks until done() (helper threads, never the main thread).
        void Wait() const;

      private:
        friend class DownloadWorker;
        mutable std::mutex waitMutex_;
        mutable std::condition_variable doneSignal_;
        std::vector<std::string> urls_;
        long timeoutMs_ = 0;
        size_t maxBytes_ = 0;
        std::chrono::steady_clock::time_point deadline_;
        int failedTries_ = 0;
        std::vector<std::string> errors_;
        bool ok_ = false;
        std::vector<uint8_t> body_;
        std::string error_;
        std::atomic<bool> done_{false};
    };
    std::shared_ptr<Fetch> StartFetch(std::vector<std::string> urls, int timeoutSeconds, size_t maxBytes);

    // One file to fetch (see FileTask).
    using FileTask = Assets::FileTask;
    // When a transfer counts as stalled besides silence: below `bytesPerSecond` over a window of
    // `windowSeconds` (0 bytes per second turns the check off).
    struct RateFloor {
        int64_t bytesPerSecond = 0;
        int windowSeconds = 30;
    };
    struct FileOutcome {
        size_t index = 0;
        bool ok = false;
        std::string error;
    };
    // A delta that could not be used (its bytes or its result wrong, its base gone or damaged, not on
    // the server): the file is fetched whole instead, at once and once, and the batch's bytes to
    // travel change by the whole file's, less what of the delta did not come.
    struct Fallback {
        size_t index = 0;
        std::string why;
    };

    // A set of bundle downloads with a concurrency limit, a number of further tries per file and a
    // stall time-out (no byte for that many seconds fails the attempt). A failed try waits (see
    // RetryPolicy) before the file is tried again; a Retry-After holds back the batch's new starts too.
    // Each failed try halves the transfers the batch runs at once (down to 1), each file that
    // arrives allows one more again, up to the limit. The first file that fails
    // after its tries fails the batch: no other file starts, the files already under way (running,
    // being checked or waiting for a further try) run out their tries, and each file that fails has
    // its own outcome. Partial files stay for a later resume.
    class Batch {
      public:
        uint64_t bytesDone() const { return bytes_.load(std::memory_order_relaxed); }
        int filesDone() const { return files_.load(std::memory_order_relaxed); }
        bool finished() const { return finished_.load(std::memory_order_acquire); }
        // When the batch ended (the last file moved into the cache, or the failure); valid once finished().
        std::chrono::steady_clock::time_point finishTime() const { return finishTime_; }
        // Valid once finished(): success when every file arrived, else the first failure.
        AssetStatus status() const;
        // Outcomes of files since the last call, in the order they ended.
        std::vector<FileOutcome> TakeOutcomes();
        // Deltas given up for the whole file since the last call, and how many in all.
        std::vector<Fallback> TakeFallbacks();
        int fallbacks() const { return fallbackCount_.load(std::memory_order_relaxed); }
        // What the fallbacks changed in the bytes that travel: the whole files they fetch, less what
        // of their deltas never came.
        int64_t addedBytes() const { return addedBytes_.load(std::memory_order_relaxed); }
        void Cancel() { cancel_.store(true); }
        // How many transfers the batch may run at once now (between 1 and its limit).
        int allowedConcurrent() const { return allowed_.load(std::memory_order_relaxed); }
        Batch();
        ~Batch();

      private:
        friend class DownloadWorker;
        // The network thread's bookkeeping of the batch (DownloadWorker.cpp); nobody else sees it.
        struct Work;
        const std::vector<FileTask>& tasks() const { return *tasks_; }
        std::shared_ptr<const std::vector<FileTask>> tasks_;
        std::unique_ptr<Work> work_;
        // What the callers read, and the outcomes they take.
        std::atomic<uint64_t> bytes_{0};
        std::atomic<int> files_{0};
        std::atomic<bool> cancel_{false};
        std::atomic<int> fallbackCount_{0};
        std::atomic<int64_t> addedBytes_{0};
        std::vector<Fallback> fallbackNotes_;  // guarded by mutex_
        std::atomic<bool> finished_{false};
        std::atomic<int> allowed_{1};
        std::chrono::steady_clock::time_point finishTime_;
        mutable std::mutex mutex_;
        std::vector<FileOutcome> outcomes_;
        AssetStatus status_;
    };
    // The task list is shared, not copied: the caller may keep it.
    std::shared_ptr<Batch> StartBatch(std::shared_ptr<const std::vector<FileTask>> tasks, int maxConcurrent,
                                      int retries, int timeoutSeconds, RateFloor floor);

    // The cores this process may run on (its affinity), at least 1: what the hashing pool is sized by.
    static unsigned UsableCores();

    // Files up to this size arrive in memory (see SmallFileBudget), as long as the bytes held so
    // far leave room for them in the budget; the rest go to disk as they come.
    static constexpr uint64_t kSmallFileBytes = SmallFileBudget::kFileBytes;
    static constexpr uint64_t kHeldBudgetBytes = SmallFileBudget::kBudgetBytes;
    // Bytes of small files held in memory now (tests).
    uint64_t HeldBytesNow() const { return budget_.Used(); }

  private:
    struct Transfer;
    void Run();
    static void Complete(Fetch& f);
    void Prepare(Batch& b);
    void TakeResults();
    void Wake();
    void StartFetchAttempt(const std::shared_ptr<Fetch>& f, size_t urlIndex);
    void FinishFetch(Transfer& t, int curlResult);
    void Schedule(const std::shared_ptr<Batch>& b);
    void StartTask(const std::shared_ptr<Batch>& b, size_t index);
    // Sets up and adds the transfer of one file: to `fd` from byte `have` on, or into its held bytes.
    void Launch(const std::shared_ptr<Batch>& b, size_t index, std::unique_ptr<Transfer> t, int fd,
                uint64_t have);
    void FinishTask(Transfer& t, int curlResult);
    void TaskSucceeded(Batch& b, size_t index, uint64_t bytes);
    // Why a try failed, for the retry's wait and its trace line.
    struct FailedTry {
        std::string reason = "error";
        std::optional<RetryPolicy::Duration> retryAfter;
    };
    void TaskFailed(Batch& b, size_t index, const std::string& error, bool retryable, FailedTry why);
    void TaskFailed(Batch& b, size_t index, const std::string& error, bool retryable) {
        TaskFailed(b, index, error, retryable, FailedTry{});
    }
    // Now on the worker's clock (Timing).
    std::chrono::steady_clock::time_point Now() const;
    void StartDueFetches();
    void UpdateServerWait();
    // A delta failed in a way the whole file would not: the task is fetched whole, next, once.
    // False when the task was not a delta (or fell back already): the failure then takes its course.
    bool FallBack(Batch& b, size_t index, const std::string& why, const std::string& temp);
    // The route of the task's next attempt: its listed form, or the whole file after a fallback.
    FileTask::Route RouteOf(Batch& b, size_t index);
    static void Credit(Batch& b, size_t index, uint64_t bytes);
    static size_t OnFetchData(char* data, size_t size, size_t nmemb, void* user);
    static size_t OnFileData(char* data, size_t size, size_t nmemb, void* user);
    // Network thread: a download's bytes into its chunk, written out (and passed on to be hashed)
    // once the chunk is full; straight to disk while every chunk is out. False (errno set) when the
    // disk refuses them.
    bool Store(Transfer& t, const char* data, size_t n);
    // Writes out what the transfer's chunk gathered and passes it on. False (errno set) on failure.
    bool WriteChunk(Transfer& t);
    static size_t OnHeader(char* data, size_t size, size_t nmemb, void* user);
    static int OnProgress(void* user, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
    void EndBatch(Batch& b, AssetStatus status);
    void Abort(Transfer& t);
    void* TakeEasy();
    void Release(std::unique_ptr<Transfer> t);

    Engine::IClock* clock_ = nullptr;
    RetryPolicy retry_;  // network thread
    struct FetchRetry {
        std::chrono::steady_clock::time_point when;
        std::shared_ptr<Fetch> fetch;
        size_t urlIndex;
    };
    std::vector<FetchRetry> fetchRetries_;  // network thread
    // When the next try is due while everything waits (ServerWaitSecondsLeft), in ticks of the
    // worker's clock; kNoWait otherwise.
    static constexpr int64_t kNoWait = INT64_MIN;
    std::atomic<int64_t> serverWaitDue_{kNoWait};
    std::thread thread_;
    std::mutex mutex_;
    bool stop_ = false;
    std::vector<std::shared_ptr<Fetch>> newFetches_;
    std::vector<std::shared_ptr<Batch>> newBatches_;
    // Worker thread only.
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<Batch>> batches_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<void*> idleEasy_;
    std::vector<std::string> activeTemps_;
    SmallFileBudget budget_;
    std::shared_ptr<ChunkPool> chunks_;
    std::unique_ptr<HashingPool> hashing_;  // stopped after the network thread
};

}  // namespace Assets
