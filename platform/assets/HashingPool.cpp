#include "platform/assets/HashingPool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/assets/BundleBuilder.h"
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
    Route route;
    size_t index = 0;
    std::unique_ptr<BundleBuilder> builder;  // for a frame or a delta: the plain bundle being built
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
    // The builder's first failure: the transfer form is still hashed to the end, so that wrong
    // bytes are reported as such rather than as what they failed to decode to.
    AssetStatus buildError;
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
                                                     Route route, size_t index, uint64_t have) {
    auto job = std::make_shared<Job>();
    job->batch = std::move(batch);
    job->route = std::move(route);
    job->index = index;
    if (job->route->build) {
        if (auto s = BundleBuilder::Start(*job->route->build, job->builder); !s) job->buildError = s;
    }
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

void HashingPool::Check(std::shared_ptr<DownloadWorker::Batch> batch, Route route, size_t index,
                        uint64_t have) {
    auto job = Begin(std::move(batch), std::move(route), index, 0);
    job->written.store(have, std::memory_order_release);
    End(job, true);
}

void HashingPool::CheckHeld(std::shared_ptr<DownloadWorker::Batch> batch, Route route, size_t index,
                            std::unique_ptr<SmallFileBudget::Hold> held) {
    // Built in memory when it is checked: no output file is started.
    auto job = std::make_shared<Job>();
    job->batch = std::move(batch);
    job->route = std::move(route);
    job->index = index;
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
    const auto& route = *job.route;
    // Both forms in one pass: the bytes as they came, and what they decode to.
    auto take = [&](const uint8_t* p, size_t n) {
        job.sha.Update(p, n);
        if (job.builder && job.buildError) job.buildError = job.builder->Feed(std::span<const uint8_t>(p, n));
    };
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
            take(chunk.bytes.get() + skip, chunk.size - skip);
            job.hashed = chunk.offset + chunk.size;
            continue;
        }
        // What reached the disk without a chunk; the page cache still holds it, so this is a
        // copy, not a disk read.
        if (job.fd < 0) {
            job.fd = ::open(route.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (job.fd < 0) {
                job.error = "cannot read back " + route.temp + ": " + std::strerror(errno);
                break;
            }
        }
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), w - job.hashed));
        ssize_t n = ::pread(job.fd, buffer.data(), want, static_cast<off_t>(job.hashed));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            job.error =
                "cannot read back " + route.temp + ": " + (n < 0 ? std::strerror(errno) : "it is short");
            break;
        }
        take(buffer.data(), static_cast<size_t>(n));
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

namespace {
// What a failure of the bytes means for the file's next try: the transfer's bytes are wrong (fetch
// them again, or the whole file for a delta), the delta's base is unusable (the whole file), or the
// disk refuses (no further tries).
void Classify(HashingPool::Result& r, AssetErrorKind kind) {
    bool delta = r.route->form == FileTask::Form::Delta;
    if (kind == AssetErrorKind::Io || kind == AssetErrorKind::NoSpace) {
        r.fatal = true;
        return;
    }
    r.restart = true;
    r.fallback = delta;
}
}  // namespace

HashingPool::Result HashingPool::Conclude(Job& job) {
    const auto& route = *job.route;
    if (job.fd >= 0) ::close(job.fd);
    job.fd = -1;
    Result r;
    r.batch = job.batch;
    r.index = job.index;
    r.route = job.route;
    AssetStatus built;
    if (!job.error.empty()) {
        r.error = job.error;
        Classify(r, AssetErrorKind::Damaged);
    } else if (job.hashed != route.size || job.sha.Final() != route.sha256) {
        r.error = "GET " + route.url + ": the bytes do not match the manifest's SHA-256";
        Classify(r, AssetErrorKind::Damaged);
    } else if (uint64_t onDisk = OnDiskSize(route.temp); onDisk != route.size) {
        // What was hashed is what this process wrote; the file must hold exactly that.
        r.error = "the file " + route.temp + " holds " + std::to_string(onDisk) +
                  " bytes, not the manifest's " + std::to_string(route.size);
        Classify(r, AssetErrorKind::Damaged);
    } else if (!job.buildError) {
        r.error = job.buildError.message();
        Classify(r, job.buildError.kind());
    } else if (job.builder && !(built = job.builder->Finish())) {
        r.error = built.message();
        Classify(r, built.kind());
    } else if (auto error =
                   CacheStore::MoveIntoCache(job.builder ? route.build->output : route.temp, route.final);
               !error.empty()) {
        r.error = error;
        r.fatal = true;
    } else {
        // The bundle is in; what it was built from is done with.
        if (job.builder) ::unlink(route.temp.c_str());
        r.ok = true;
    }
    if (job.builder && !r.ok) ::unlink(route.build->output.c_str());
    job.builder.reset();
    return r;
}

HashingPool::Result HashingPool::ConcludeHeld(Job& job) {
    const auto& route = *job.route;
    const auto& bytes = job.held->bytes;
    Result r;
    r.batch = job.batch;
    r.index = job.index;
    r.route = job.route;
    if (bytes.size() != route.size || Engine::Sha256::Of(bytes) != route.sha256) {
        r.error = "GET " + route.url + ": the bytes do not match the manifest's SHA-256";
        Classify(r, AssetErrorKind::Damaged);
        return r;
    }
    std::vector<uint8_t> plain;
    if (route.build) {
        if (auto s = BundleBuilder::BuildInMemory(*route.build, bytes, plain); !s) {
            r.error = s.message();
            Classify(r, s.kind());
            return r;
        }
    }
    // Checked bytes only reach the disk, and the cache only as a complete file.
    auto error = route.build ? CacheStore::StoreIntoCache(route.build->output, route.final, plain)
                             : CacheStore::StoreIntoCache(route.temp, route.final, bytes);
    if (!error.empty()) {
        r.error = error;
        r.fatal = true;  // the disk cannot take it: no further tries, as when a download writes
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace Assets
