#include "platform/assets/HashingPool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/assets/CacheStore.h"
#include "platform/assets/HelperThreads.h"
#include "platform/engine/Sha256.h"

namespace Assets {

namespace {
// The size of the file at path now (UINT64_MAX when it cannot be read).
uint64_t OnDiskSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : UINT64_MAX;
}
}  // namespace

struct HashingPool::Job {
    ~Job() {
        if (fd >= 0) ::close(fd);
    }
    std::shared_ptr<DownloadWorker::Batch> batch;
    const DownloadWorker::FileTask* task = nullptr;  // in the batch's task list
    size_t index = 0;
    std::unique_ptr<SmallFileBudget::Hold>
        held;                          // a small file's bytes, hashed in one piece and then written
    std::atomic<uint64_t> written{0};  // bytes on disk that may be hashed (network thread sets it)
    uint64_t notified = 0;             // network thread only: `written` when the job was last queued
    // Chunks of the file that the network thread wrote out and passed on, in file order: each is on
    // disk already, and is hashed from memory instead of read back.
    struct Chunk {
        uint64_t offset = 0;
        size_t size = 0;
        ChunkPool::Buffer bytes;
    };
    std::mutex chunkMutex;
    std::deque<Chunk> chunks;
    // Hashing threads only (one at a time: a job is in the queue or with one thread, never both).
    int fd = -1;
    uint64_t hashed = 0;
    Engine::Sha256 sha;
    std::string error;
    // Guarded by the pool's mutex.
    bool queued = false;    // in the queue or with a hashing thread
    bool complete = false;  // the transfer ended well: check and move the file once it is hashed
    bool dropped = false;   // the attempt ended otherwise: forget the job
};

HashingPool::HashingPool(unsigned threads, std::function<void()> wake) : wake_(std::move(wake)) {
    // Named, so that a profile or a thread list tells them apart.
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        threads_.emplace_back([this] {
            HelperThreads::NameThisThread("assets-hash");
            Run();
        });
}

HashingPool::~HashingPool() {
    Stop();
}

void HashingPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void HashingPool::Enqueue(const std::shared_ptr<Job>& job) {
    job->queued = true;
    queue_.push_back(job);
}

std::shared_ptr<HashingPool::Job> HashingPool::Begin(std::shared_ptr<DownloadWorker::Batch> batch,
                                                     const DownloadWorker::FileTask& task, size_t index,
                                                     uint64_t have) {
    auto job = std::make_shared<Job>();
    job->batch = std::move(batch);
    job->task = &task;
    job->index = index;
    // A resumed file: its first part is hashed from disk while the rest arrives.
    if (have > 0) Written(job, have, true);
    return job;
}

void HashingPool::AddChunk(const std::shared_ptr<Job>& job, uint64_t offset, size_t size,
                           ChunkPool::Buffer bytes) {
    std::lock_guard lock(job->chunkMutex);
    job->chunks.push_back({offset, size, std::move(bytes)});
}

void HashingPool::Written(const std::shared_ptr<Job>& job, uint64_t written, bool force) {
    job->written.store(written, std::memory_order_release);
    if (!force && written - job->notified < kChunkBytes) return;
    job->notified = written;
    {
        std::lock_guard lock(mutex_);
        if (job->queued || job->dropped) return;
        Enqueue(job);
    }
    ready_.notify_one();
}

void HashingPool::End(const std::shared_ptr<Job>& job, bool complete) {
    if (!job) return;
    {
        std::lock_guard lock(mutex_);
        if (!complete) {
            job->dropped = true;
            return;
        }
        job->complete = true;
        if (job->queued) return;  // the thread that has it sees `complete` when it is done
        Enqueue(job);
    }
    ready_.notify_one();
}

void HashingPool::Check(std::shared_ptr<DownloadWorker::Batch> batch, const DownloadWorker::FileTask& task,
                        size_t index, uint64_t have) {
    auto job = Begin(std::move(batch), task, index, 0);
    job->written.store(have, std::memory_order_release);
    End(job, true);
}

void HashingPool::CheckHeld(std::shared_ptr<DownloadWorker::Batch> batch,
                            const DownloadWorker::FileTask& task, size_t index,
                            std::unique_ptr<SmallFileBudget::Hold> held) {
    auto job = Begin(std::move(batch), task, index, 0);
    job->held = std::move(held);
    End(job, true);
}

std::vector<HashingPool::Result> HashingPool::TakeResults() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

void HashingPool::Publish(Result r) {
    {
        std::lock_guard lock(mutex_);
        done_.push_back(std::move(r));
    }
    wake_();
}

std::shared_ptr<HashingPool::Job> HashingPool::Next() {
    std::unique_lock lock(mutex_);
    while (true) {
        ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return nullptr;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        if (!job->dropped) return job;
        job->queued = false;
    }
}

void HashingPool::Run() {
    std::vector<uint8_t> buffer(kChunkBytes);  // once per thread, not per file
    while (auto job = Next()) {
        if (job->held) {
            Result r = ConcludeHeld(*job);
            job.reset();  // the bytes leave the budget before the network thread hears of it
            Publish(std::move(r));
            continue;
        }
        HashAvailable(*job, buffer);
        if (Requeue(job)) continue;
        Publish(Conclude(*job));
    }
}

void HashingPool::HashAvailable(Job& job, std::vector<uint8_t>& buffer) {
    const auto& task = *job.task;
    while (job.error.empty()) {
        uint64_t w = job.written.load(std::memory_order_acquire);
        if (job.hashed >= w) break;
        // A chunk passed on in memory is hashed there (it may reach past `w`: it is on disk).
        Job::Chunk chunk;
        {
            std::lock_guard lock(job.chunkMutex);
            auto& list = job.chunks;
            while (!list.empty() && list.front().offset + list.front().size <= job.hashed) list.pop_front();
            if (!list.empty() && list.front().offset <= job.hashed) {
                chunk = std::move(list.front());
                list.pop_front();
            } else if (!list.empty()) {
                w = std::min(w, list.front().offset);  // read back only up to the next chunk
            }
        }
        if (chunk.bytes) {
            size_t skip = static_cast<size_t>(job.hashed - chunk.offset);
            job.sha.Update(chunk.bytes.get() + skip, chunk.size - skip);
            job.hashed = chunk.offset + chunk.size;
            continue;
        }
        // What reached the disk without a chunk; the page cache still holds it, so this is a
        // copy, not a disk read.
        if (job.fd < 0) {
            job.fd = ::open(task.temp().c_str(), O_RDONLY | O_CLOEXEC);
            if (job.fd < 0) {
                job.error = "cannot read back " + task.temp() + ": " + std::strerror(errno);
                break;
            }
        }
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), w - job.hashed));
        ssize_t n = ::pread(job.fd, buffer.data(), want, static_cast<off_t>(job.hashed));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            job.error =
                "cannot read back " + task.temp() + ": " + (n < 0 ? std::strerror(errno) : "it is short");
            break;
        }
        job.sha.Update(buffer.data(), static_cast<size_t>(n));
        job.hashed += static_cast<uint64_t>(n);
    }
}

bool HashingPool::Requeue(const std::shared_ptr<Job>& job) {
    std::lock_guard lock(mutex_);
    if (job->dropped) {
        job->queued = false;
        return true;
    }
    if (job->error.empty() && job->hashed < job->written.load(std::memory_order_acquire)) {
        queue_.push_back(job);  // more came meanwhile: go on after the others
        return true;
    }
    if (!job->complete) {
        job->queued = false;
        return true;
    }
    return false;
}

HashingPool::Result HashingPool::Conclude(Job& job) {
    const auto& task = *job.task;
    if (job.fd >= 0) ::close(job.fd);
    job.fd = -1;
    Result r;
    r.batch = job.batch;
    r.index = job.index;
    if (!job.error.empty()) {
        r.error = job.error;
        r.restart = true;
    } else if (job.hashed != task.size || job.sha.Final() != task.sha256) {
        r.error = "GET " + task.url(0) + ": the bytes do not match the manifest's SHA-256";
        r.restart = true;
    } else if (uint64_t onDisk = OnDiskSize(task.temp()); onDisk != task.size) {
        // What was hashed is what this process wrote; the file must hold exactly that.
        r.error = "the file " + task.temp() + " holds " + std::to_string(onDisk) +
                  " bytes, not the manifest's " + std::to_string(task.size);
        r.restart = true;
    } else if (auto error = CacheStore::MoveIntoCache(task.temp(), task.final()); !error.empty()) {
        r.error = error;
        r.fatal = true;
    } else {
        r.ok = true;
    }
    return r;
}

HashingPool::Result HashingPool::ConcludeHeld(Job& job) {
    const auto& task = *job.task;
    const auto& bytes = job.held->bytes;
    Result r;
    r.batch = job.batch;
    r.index = job.index;
    if (bytes.size() != task.size || Engine::Sha256::Of(bytes) != task.sha256) {
        r.error = "GET " + task.url(0) + ": the bytes do not match the manifest's SHA-256";
        r.restart = true;
        return r;
    }
    // Checked bytes only reach the disk, and the cache only as a complete file.
    if (auto error = CacheStore::StoreIntoCache(task.temp(), task.final(), bytes); !error.empty()) {
        r.error = error;
        r.fatal = true;  // the disk cannot take it: no further tries, as when a download writes
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace Assets
