#include "platform/assets/DownloadWorker.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/assets/Files.h"
#include "platform/assets/HashingPool.h"
#include "platform/assets/HelperThreads.h"
#include "platform/engine/Clock.h"
#include "platform/engine/HttpHandle.h"
#include "platform/engine/Trace.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace Assets {

namespace {
// The network thread gathers a download's bytes in chunks of the pool's size, written out with one
// call each and hashed where they lie.
constexpr size_t kChunkBytes = HashingPool::kChunkBytes;
}  // namespace

// One transfer: a fetch, or one attempt at one file of a batch. Network thread only.
struct DownloadWorker::Transfer {
    Transfer() { errbuf[0] = 0; }
    DownloadWorker* worker = nullptr;
    CURL* easy = nullptr;
    std::string url;
    // A fetch...
    std::shared_ptr<Fetch> fetch;
    size_t urlIndex = 0;
    // ...or one file of a batch.
    std::shared_ptr<Batch> batch;
    size_t index = 0;
    std::shared_ptr<const FileTask::Route> route;  // the form, URL and paths of this attempt
    int fd = -1;
    std::unique_ptr<SmallFileBudget::Hold> held;  // a small file is kept in memory instead (fd stays -1)
    uint64_t offset = 0;      // bytes already in the temporary file when this attempt began
    uint64_t received = 0;    // bytes this attempt took (on disk, or gathered in `chunk`)
    uint64_t onDisk = 0;      // bytes in the temporary file now
    ChunkPool::Buffer chunk;  // bytes gathered to be written out at once (chunkSize of them)
    size_t chunkSize = 0;
    bool statusChecked = false;
    long long rangeStart = -1;   // from Content-Range
    std::string failure;         // set by a callback that stopped the transfer
    bool restart = false;        // the partial file is useless: start again from zero
    bool diskError = false;      // writing failed: no further tries
    Clock::time_point lastData;  // when the last body bytes came (or the attempt began)
    long stallSeconds = 0;
    Clock::time_point windowStart;  // the minimum-rate window: since when, and `received` then
    uint64_t windowBytes = 0;
    std::shared_ptr<HashingPool::Job> hash;
    char errbuf[CURL_ERROR_SIZE];
};

struct DownloadWorker::Batch::Work {
    int maxConcurrent = 1, retries = 0, timeoutSeconds = 60;
    RateFloor floor;
    bool prepared = false;  // folders made
    std::deque<size_t> pending;
    std::vector<int> attempts;
    std::vector<uint64_t> credited;
    std::vector<uint8_t> fellBack;  // a delta given up: the task is fetched whole
    // Files to start again at a time: a further try after its wait (retry), or a short wait for
    // another download of the same temporary file.
    struct Later {
        Clock::time_point when;
        size_t index;
        bool retry;
    };
    std::vector<Later> later;
    Clock::time_point holdUntil;  // a server's Retry-After: nothing of the batch starts before
    int allowed = 1;              // transfers at once now, 1..maxConcurrent (Batch::allowed_ mirrors it)
    int active = 0;               // transfers running
    int verifying = 0;            // files with the hashing pool
    bool failed = false;
};

namespace {

std::string HttpError(const std::string& url, long code) {
    return "GET " + url + ": HTTP " + std::to_string(code);
}

std::string CurlError(const std::string& url, CURLcode res, const char* errbuf) {
    std::string why = errbuf && *errbuf ? errbuf : curl_easy_strerror(res);
    if (res == CURLE_OPERATION_TIMEDOUT) why = "timed out (" + why + ")";
    return "GET " + url + ": " + why;
}

// The engine's one transfer set-up (protocols, TLS checks, redirects, size cap), then what the
// asset layer adds: its error buffer, kept-alive connections and a large receive buffer.
void CommonOptions(CURL* e, const std::string& url, char* errbuf, const Engine::HttpHandle::Options& o) {
    Engine::HttpHandle::Configure(e, url, o);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
}

// What made a try fail, in a word for the retry's trace line: the HTTP status when one came, else
// how the connection ended.
std::string FailureReason(CURLcode res, long code) {
    if (code >= 300) return "http " + std::to_string(code);
    switch (res) {
        case CURLE_COULDNT_CONNECT:
            return "refused";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "reset";
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return "closed";
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:  // our own stall and minimum-rate checks
            return "timeout";
        default:
            return "error";
    }
}

// The wait a 503 or 429 asked for (libcurl reads both the seconds and the HTTP-date form).
std::optional<RetryPolicy::Duration> RetryAfterOf(CURL* easy, long code) {
    if (!RetryPolicy::HonoursRetryAfter(code)) return std::nullopt;
    auto asked = Engine::HttpHandle::RetryAfter(easy);
    if (!asked) return std::nullopt;
    return std::chrono::duration_cast<RetryPolicy::Duration>(*asked);
}

// The file a fetch asks for, without the address and query (for the trace).
std::string FetchName(const std::string& url) {
    std::string path = url.substr(0, url.find('?'));
    return path.substr(path.rfind('/') + 1);
}

// The retry trace line: which file waits, for its how-manyth further try, how long and why.
void TraceRetry(const std::string& file, int attempt, RetryPolicy::Duration delay,
                const std::string& reason) {
    if (!Engine::Trace::isOpen()) return;
    Engine::Trace::Write("retry", {{"file", file},
                                   {"attempt", attempt},
                                   {"delay", static_cast<double>(delay.count()) / 1000.0},
                                   {"reason", reason}});
}

Engine::HttpHandle::Options TransferOptions(long connectSeconds, size_t maxBytes) {
    Engine::HttpHandle::Options o;
    o.connectTimeoutSeconds = connectSeconds;
    o.timeoutSeconds = 0;  // bounded by the caller: a total deadline, or silence and the minimum rate
    o.stallSeconds = 0;
    o.maxBodyBytes = maxBytes;
    o.userAgent = "qor-assets/1";
    return o;
}

}  // namespace

DownloadWorker::DownloadWorker(size_t maxChunks) : DownloadWorker(maxChunks, Timing{}) {}

DownloadWorker::DownloadWorker(size_t maxChunks, Timing timing)
    : clock_(timing.clock),
      retry_(timing.retry, timing.seed),
      chunks_(ChunkPool::Create(kChunkBytes, maxChunks)) {
    Engine::HttpHandle::GlobalInit();
    multi_ = curl_multi_init();
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAXCONNECTS, 64L);
    // Two hashing threads check some 4 GB a second, more than any network brings; more of them
    // only compete with the network thread for cores (and slow one another on shared ones).
    hashing_ = std::make_unique<HashingPool>(std::clamp(UsableCores() / 2, 1u, 2u), [this] { Wake(); });
    thread_ = std::thread([this] {
        HelperThreads::NameThisThread("assets-net");
        Run();
    });
}

DownloadWorker::Batch::Batch() : work_(std::make_unique<Work>()) {}
DownloadWorker::Batch::~Batch() = default;

void DownloadWorker::Complete(Fetch& f) {
    {
        std::lock_guard lock(f.waitMutex_);
        f.done_.store(true, std::memory_order_release);
    }
    f.doneSignal_.notify_all();
}

void DownloadWorker::Fetch::Wait() const {
    std::unique_lock lock(waitMutex_);
    doneSignal_.wait(lock, [this] { return done(); });
}

void DownloadWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        stop_ = true;
    }
    Wake();
    thread_.join();
    hashing_->Stop();
}

bool DownloadWorker::Stopped() {
    std::lock_guard lock(mutex_);
    return stop_;
}

DownloadWorker::~DownloadWorker() {
    Stop();
    for (void* e : idleEasy_) curl_easy_cleanup(static_cast<CURL*>(e));
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

Clock::time_point DownloadWorker::Now() const {
    if (!clock_) return Clock::now();
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clock_->Now())));
}

std::optional<double> DownloadWorker::ServerWaitSecondsLeft() const {
    int64_t due = serverWaitDue_.load(std::memory_order_acquire);
    if (due == kNoWait) return std::nullopt;
    auto left = Clock::time_point(Clock::duration(due)) - Now();
    return std::max(0.0, std::chrono::duration<double>(left).count());
}

void DownloadWorker::UpdateServerWait() {
    // Waiting for the server means: nothing runs or is being checked, and a further try is due.
    std::optional<Clock::time_point> due;
    auto earlier = [&](Clock::time_point t) {
        if (!due || t < *due) due = t;
    };
    bool busy = !transfers_.empty();
    for (auto& b : batches_) {
        if (b->finished()) continue;
        if (b->work_->active > 0 || b->work_->verifying > 0) busy = true;
        for (auto& l : b->work_->later)
            if (l.retry) earlier(std::max(l.when, b->work_->holdUntil));
    }
    for (auto& r : fetchRetries_) earlier(r.when);
    serverWaitDue_.store(busy || !due ? kNoWait : due->time_since_epoch().count(), std::memory_order_release);
}

unsigned DownloadWorker::UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void DownloadWorker::Wake() {
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<DownloadWorker::Fetch> DownloadWorker::StartFetch(std::vector<std::string> urls,
                                                                  int timeoutSeconds, size_t maxBytes) {
    auto f = std::make_shared<Fetch>();
    f->urls_ = std::move(urls);
    f->timeoutMs_ = std::max(1, timeoutSeconds) * 1000L;
    f->maxBytes_ = maxBytes;
    f->deadline_ = Now() + std::chrono::milliseconds(f->timeoutMs_);
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            f->error_ = "the asset system has shut down";
            Complete(*f);
            return f;
        }
        newFetches_.push_back(f);
    }
    Wake();
    return f;
}

std::shared_ptr<DownloadWorker::Batch> DownloadWorker::StartBatch(
    std::shared_ptr<const std::vector<FileTask>> tasks, int maxConcurrent, int retries, int timeoutSeconds,
    RateFloor floor) {
    auto b = std::make_shared<Batch>();
    b->work_->floor = floor;
    b->work_->floor.windowSeconds = std::max(1, floor.windowSeconds);
    b->tasks_ = tasks ? std::move(tasks) : std::make_shared<const std::vector<FileTask>>();
    b->work_->maxConcurrent = std::max(1, maxConcurrent);
    b->work_->allowed = b->work_->maxConcurrent;
    b->allowed_.store(b->work_->allowed, std::memory_order_relaxed);
    b->work_->retries = std::max(0, retries);
    b->work_->timeoutSeconds = std::max(1, timeoutSeconds);
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            b->status_ = AssetStatus::Error(AssetErrorKind::ShutDown, "the asset system has shut down");
            b->finished_.store(true, std::memory_order_release);
            return b;
        }
        newBatches_.push_back(b);
    }
    Wake();
    return b;
}

AssetStatus DownloadWorker::Batch::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<DownloadWorker::FileOutcome> DownloadWorker::Batch::TakeOutcomes() {
    std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

std::vector<DownloadWorker::Fallback> DownloadWorker::Batch::TakeFallbacks() {
    std::lock_guard lock(mutex_);
    return std::exchange(fallbackNotes_, {});
}

void* DownloadWorker::TakeEasy() {
    if (!idleEasy_.empty()) {
        CURL* e = static_cast<CURL*>(idleEasy_.back());
        idleEasy_.pop_back();
        curl_easy_reset(e);
        return e;
    }
    return curl_easy_init();
}

void DownloadWorker::Release(std::unique_ptr<Transfer> t) {
    // A small file's attempt that ended early keeps what came, as a download to disk would, for a
    // later try to resume (the bytes were not checked: the resumed file is hashed as a whole).
    if (t->held && t->received > 0 && !t->restart) {
        const std::string& temp = t->route->temp;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            bool ok = Files::WriteAll(fd, t->held->bytes.data(), t->held->bytes.size());
            if (::close(fd) != 0) ok = false;
            std::error_code ec;
            if (!ok) fs::remove(temp, ec);
        }
    }
    t->held.reset();
    if (t->fd >= 0) WriteChunk(*t);  // an attempt cut short keeps what came, for a later one to resume
    t->chunk.reset();
    if (t->fd >= 0) ::close(t->fd);
    t->fd = -1;
    if (t->hash) hashing_->End(t->hash, false);
    if (t->easy) idleEasy_.push_back(t->easy);
}

void DownloadWorker::Run() {
    auto* multi = static_cast<CURLM*>(multi_);
    while (true) {
        std::vector<std::shared_ptr<Fetch>> fetches;
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
            fetches.swap(newFetches_);
            for (auto& b : newBatches_) batches_.push_back(std::move(b));
            newBatches_.clear();
        }
        for (auto& f : fetches) StartFetchAttempt(f, 0);
        StartDueFetches();
        TakeResults();
        for (size_t i = 0; i < batches_.size(); ++i) Schedule(batches_[i]);
        std::erase_if(batches_, [](const std::shared_ptr<Batch>& b) { return b->finished(); });
        UpdateServerWait();

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        bool ended = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* e = msg->easy_handle;
            CURLcode res = msg->data.result;
            curl_multi_remove_handle(multi, e);
            auto it =
                std::find_if(transfers_.begin(), transfers_.end(), [e](auto& t) { return t->easy == e; });
            if (it == transfers_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(*it);
            transfers_.erase(it);
            if (t->fetch)
                FinishFetch(*t, res);
            else
                FinishTask(*t, res);
            Release(std::move(t));
            ended = true;
        }
        // A transfer ended: fill its slot at once instead of waiting for the sockets.
        if (ended) continue;
        // Wake up for the earliest retry, and at least every 50 ms to notice cancellations.
        long waitMs = 50;
        auto now = Now();
        for (auto& r : fetchRetries_)
            waitMs = std::min<long>(
                waitMs, std::max<long>(
                            0, std::chrono::duration_cast<std::chrono::milliseconds>(r.when - now).count()));
        for (auto& b : batches_)
            for (auto& l : b->work_->later)
                waitMs = std::min<long>(
                    waitMs,
                    std::max<long>(
                        0, std::chrono::duration_cast<std::chrono::milliseconds>(l.when - now).count()));
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    // Shutting down: stop every transfer; what waited reads as failed.
    for (auto& t : transfers_) {
        curl_multi_remove_handle(multi, t->easy);
        if (t->fetch) {
            t->fetch->error_ = "the asset system has shut down";
            Complete(*t->fetch);
        }
    }
    while (!transfers_.empty()) {
        Release(std::move(transfers_.back()));
        transfers_.pop_back();
    }
    for (auto& r : fetchRetries_) {
        r.fetch->error_ = "the asset system has shut down";
        Complete(*r.fetch);
    }
    fetchRetries_.clear();
    serverWaitDue_.store(kNoWait, std::memory_order_release);
    std::lock_guard lock(mutex_);
    for (auto& f : newFetches_) {
        f->error_ = "the asset system has shut down";
        Complete(*f);
    }
    for (auto& b : newBatches_) batches_.push_back(b);
    for (auto& b : batches_)
        if (!b->finished())
            EndBatch(*b, AssetStatus::Error(AssetErrorKind::ShutDown, "the asset system has shut down"));
}

// ---- fetches ----

size_t DownloadWorker::OnFetchData(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    if (!t->statusChecked) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code != 200) {
            t->failure = HttpError(t->url, code);
            return 0;
        }
        t->statusChecked = true;
    }
    auto& body = t->fetch->body_;
    if (body.size() + n > t->fetch->maxBytes_) {
        t->failure =
            "GET " + t->url + ": the answer is larger than " + std::to_string(t->fetch->maxBytes_) + " bytes";
        return 0;
    }
    body.insert(body.end(), data, data + n);
    return n;
}

void DownloadWorker::StartFetchAttempt(const std::shared_ptr<Fetch>& f, size_t urlIndex) {
    long remaining = std::chrono::duration_cast<std::chrono::milliseconds>(f->deadline_ - Now()).count();
    if (urlIndex >= f->urls_.size() || remaining <= 0) {
        if (urlIndex < f->urls_.size()) f->errors_.push_back("GET " + f->urls_[urlIndex] + ": timed out");
        std::string all;
        for (auto& e : f->errors_) all += (all.empty() ? "" : "; ") + e;
        f->error_ = all.empty() ? "no address to fetch from" : all;
        Complete(*f);
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->fetch = f;
    t->urlIndex = urlIndex;
    t->url = f->urls_[urlIndex];
    t->easy = static_cast<CURL*>(TakeEasy());
    f->body_.clear();
    CommonOptions(t->easy, t->url, t->errbuf, TransferOptions(0, f->maxBytes_));
    curl_easy_setopt(t->easy, CURLOPT_TIMEOUT_MS, remaining);
    curl_easy_setopt(t->easy, CURLOPT_CONNECTTIMEOUT_MS, remaining);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &DownloadWorker::OnFetchData);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    curl_multi_add_handle(static_cast<CURLM*>(multi_), t->easy);
    transfers_.push_back(std::move(t));
}

void DownloadWorker::FinishFetch(Transfer& t, int curlResult) {
    auto res = static_cast<CURLcode>(curlResult);
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    std::string err;
    if (!t.failure.empty())
        err = t.failure;
    else if (res == CURLE_FILESIZE_EXCEEDED)  // announced by the server before any byte came
        err = "GET " + t.url + ": the answer is larger than " + std::to_string(t.fetch->maxBytes_) + " bytes";
    else if (res != CURLE_OK)
        err = CurlError(t.url, res, t.errbuf);
    else if (code != 200)
        err = HttpError(t.url, code);
    auto f = t.fetch;
    if (err.empty()) {
        f->ok_ = true;
        Complete(*f);
        return;
    }
    int tries = ++f->failedTries_;
    auto retryAfter = RetryAfterOf(t.easy, code);
    auto delay = retry_.Delay(tries, retryAfter);
    auto now = Now();
    // Told when to come back, and that is before the deadline: the same address once more.
    size_t next = retryAfter && now + delay < f->deadline_ ? t.urlIndex : t.urlIndex + 1;
    f->errors_.push_back(err);
    if (next >= f->urls_.size()) {
        StartFetchAttempt(f, next);  // reports what went wrong
        return;
    }
    // Never past the deadline: the try then reports the time-out.
    auto when = std::min(now + delay, f->deadline_);
    TraceRetry(FetchName(t.url), tries, std::chrono::duration_cast<RetryPolicy::Duration>(when - now),
               FailureReason(res, code));
    fetchRetries_.push_back({when, f, next});
}

void DownloadWorker::StartDueFetches() {
    auto now = Now();
    std::vector<FetchRetry> due;
    for (size_t i = 0; i < fetchRetries_.size();) {
        if (fetchRetries_[i].when <= now) {
            due.push_back(std::move(fetchRetries_[i]));
            fetchRetries_.erase(fetchRetries_.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (auto& r : due) StartFetchAttempt(r.fetch, r.urlIndex);
}

// ---- batches ----

void DownloadWorker::Credit(Batch& b, size_t index, uint64_t bytes) {
    uint64_t& c = b.work_->credited[index];
    if (bytes >= c)
        b.bytes_.fetch_add(bytes - c, std::memory_order_relaxed);
    else
        b.bytes_.fetch_sub(c - bytes, std::memory_order_relaxed);
    c = bytes;
}

void DownloadWorker::EndBatch(Batch& b, AssetStatus status) {
    {
        std::lock_guard lock(b.mutex_);
        if (b.status_) b.status_ = std::move(status);  // the first failure stays
    }
    b.finishTime_ = Clock::now();
    b.finished_.store(true, std::memory_order_release);
}

void DownloadWorker::Abort(Transfer& t) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    std::erase(activeTemps_, t.route->temp);
    --t.batch->work_->active;
}

void DownloadWorker::Schedule(const std::shared_ptr<Batch>& bp) {
    Batch& b = *bp;
    if (b.finished()) return;
    if (!b.work_->prepared) Prepare(b);
    if (b.cancel_.load()) {
        for (size_t i = 0; i < transfers_.size();) {
            if (transfers_[i]->batch == bp) {
                Abort(*transfers_[i]);
                Release(std::move(transfers_[i]));
                transfers_.erase(transfers_.begin() + static_cast<ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        b.work_->pending.clear();
        b.work_->later.clear();
        if (b.work_->verifying == 0)
            EndBatch(b, b.work_->failed
                            ? AssetStatus()
                            : AssetStatus::Error(AssetErrorKind::Cancelled, "the download was cancelled"));
        return;
    }
    auto now = Now();
    for (size_t i = 0; i < b.work_->later.size();) {
        if (b.work_->later[i].when <= now) {
            b.work_->pending.push_front(b.work_->later[i].index);
            b.work_->later.erase(b.work_->later.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    // Once the batch has failed, pending_ holds only further tries of files already under way.
    // While the server asked for time, nothing starts: not the further tries, nor new files.
    while (now >= b.work_->holdUntil && b.work_->active < b.work_->allowed && !b.work_->pending.empty()) {
        size_t idx = b.work_->pending.front();
        b.work_->pending.pop_front();
        StartTask(bp, idx);
    }
    if (b.work_->pending.empty() && b.work_->later.empty() && b.work_->active == 0 && b.work_->verifying == 0)
        EndBatch(b, {});
}

void DownloadWorker::TaskSucceeded(Batch& b, size_t index, uint64_t bytes) {
    // A file that arrives earns the batch one more transfer at once again, up to its limit.
    b.work_->allowed = std::min(b.work_->maxConcurrent, b.work_->allowed + 1);
    b.allowed_.store(b.work_->allowed, std::memory_order_relaxed);
    Credit(b, index, bytes);
    b.files_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(b.mutex_);
    b.outcomes_.push_back({index, true, {}});
}

void DownloadWorker::TaskFailed(Batch& b, size_t index, const std::string& error, bool retryable,
                                FailedTry why) {
    int tries = ++b.work_->attempts[index];
    if (retryable) {
        // A server that fails tries gets fewer of them at once: half as many after each failure.
        b.work_->allowed = std::max(1, b.work_->allowed / 2);
        b.allowed_.store(b.work_->allowed, std::memory_order_relaxed);
    }
    if (retryable && tries <= b.work_->retries) {
        auto delay = retry_.Delay(tries, why.retryAfter);
        auto now = Now();
        // The server asked the device to stay away: the batch's other files wait with this one.
        if (why.retryAfter) b.work_->holdUntil = std::max(b.work_->holdUntil, now + delay);
        b.work_->later.push_back({now + delay, index, true});
        TraceRetry(b.tasks()[index].name(), tries, delay, why.reason);
        return;
    }
    std::string text = "bundle " + b.tasks()[index].name() + ": " + error + " (" + std::to_string(tries) +
                       (tries == 1 ? " try)" : " tries)");
    // The first file that fails for good fails the batch: no file starts any more, but those
    // already under way run out their tries, so that each file that fails is reported once.
    if (!b.work_->failed) {
        b.work_->failed = true;
        b.work_->pending.clear();
    }
    std::lock_guard lock(b.mutex_);
    b.outcomes_.push_back({index, false, text});
    if (b.status_) b.status_ = AssetStatus::Error(AssetErrorKind::FileFailed, text);
}

void DownloadWorker::Prepare(Batch& b) {
    // Here, not in StartBatch: the caller is the main thread and a batch may hold a million files.
    b.work_->prepared = true;
    size_t n = b.tasks().size();
    b.work_->attempts.assign(n, 0);
    b.work_->credited.assign(n, 0);
    b.work_->fellBack.assign(n, 0);
    for (size_t i = 0; i < n; ++i) b.work_->pending.push_back(i);
    // Each folder once per batch, not once per file: bundle names share few folders.
    std::unordered_set<std::string> made;
    std::error_code ec;
    for (auto& t : b.tasks())
        for (std::string& dir : t.Folders())
            if (made.insert(dir).second) fs::create_directories(dir, ec);
}

void DownloadWorker::StartTask(const std::shared_ptr<Batch>& bp, size_t index) {
    Batch& b = *bp;
    const FileTask& task = b.tasks()[index];
    auto route = std::make_shared<const FileTask::Route>(RouteOf(b, index));
    const std::string& temp = route->temp;
    // Another download writes the same temporary file: wait for it, then find the file cached.
    if (std::find(activeTemps_.begin(), activeTemps_.end(), temp) != activeTemps_.end()) {
        b.work_->later.push_back({Now() + std::chrono::milliseconds(50), index, false});
        return;
    }
    // A small file with no partial download (as the listing found the temporary folder) arrives in
    // memory: no file is opened here. A temporary file that appeared since is overwritten, not resumed.
    // A later try goes to disk, where it resumes what the failed one kept.
    // A bundle built from its frame or a delta is built in memory too when its plain bytes are small.
    if (task.partial == 0 && b.work_->attempts[index] == 0 && !b.work_->fellBack[index] &&
        (!route->build || route->build->size <= kSmallFileBytes)) {
        if (auto held = budget_.TryHold(route->size, route->build ? route->build->size : 0)) {
            auto t = std::make_unique<Transfer>();
            t->held = std::move(held);
            t->route = std::move(route);
            Launch(bp, index, std::move(t), -1, 0);
            return;
        }
    }
    // A partial file of this bundle and hash is resumed where it ends; the whole file is hashed as
    // it grows, so a wrong prefix costs one more try from zero. Its size comes from the open handle
    // (the listing's figure may be stale), which also spares a lookup by path.
    // Written from where it ends, not appended to: the bytes go where this process hashes them.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(fs::path(temp).parent_path(), ec);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        TaskFailed(b, index, "cannot write " + temp + ": " + std::strerror(errno), false);
        return;
    }
    struct stat st {};
    uint64_t have = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (have > route->size) {
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            TaskFailed(b, index, "cannot write " + temp + ": " + std::strerror(errno), false);
            return;
        }
        have = 0;
    }
    if (::lseek(fd, static_cast<off_t>(have), SEEK_SET) < 0) {
        ::close(fd);
        TaskFailed(b, index, "cannot write " + temp + ": " + std::strerror(errno), false);
        return;
    }
    if (have == route->size) {
        // Complete but never moved into the cache (or empty): check it.
        ::close(fd);
        Credit(b, index, have);
        activeTemps_.push_back(temp);
        ++b.work_->verifying;
        hashing_->Check(bp, std::move(route), index, have);
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->route = std::move(route);
    Launch(bp, index, std::move(t), fd, have);
}

void DownloadWorker::Launch(const std::shared_ptr<Batch>& bp, size_t index, std::unique_ptr<Transfer> t,
                            int fd, uint64_t have) {
    Batch& b = *bp;
    const FileTask::Route& route = *t->route;
    t->worker = this;
    t->fd = fd;
    t->batch = bp;
    t->index = index;
    t->offset = have;
    t->onDisk = have;
    t->url = route.url;
    t->easy = static_cast<CURL*>(TakeEasy());
    if (!t->held) t->hash = hashing_->Begin(bp, t->route, index, have);
    Credit(b, index, have);
    CommonOptions(t->easy, t->url, t->errbuf, TransferOptions(b.work_->timeoutSeconds, route.size));
    // The time-out is for silence: an attempt fails when no body byte came for that long. (libcurl's
    // low-speed check averages over several seconds, so it would notice a stall late.) A trickle
    // that never falls silent is caught by the minimum rate over its window.
    t->stallSeconds = b.work_->timeoutSeconds;
    t->lastData = t->windowStart = Clock::now();
    curl_easy_setopt(t->easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(t->easy, CURLOPT_XFERINFOFUNCTION, &DownloadWorker::OnProgress);
    curl_easy_setopt(t->easy, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &DownloadWorker::OnFileData);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, &DownloadWorker::OnHeader);
    curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t.get());
    if (have > 0) {
        std::string range = std::to_string(have) + "-";
        curl_easy_setopt(t->easy, CURLOPT_RANGE, range.c_str());  // copied by libcurl
    }
    ++b.work_->active;
    activeTemps_.push_back(route.temp);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), t->easy);
    transfers_.push_back(std::move(t));
}

size_t DownloadWorker::OnHeader(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * nmemb;
    // Called for every header line of every transfer: read in place, nothing copied.
    std::string_view line(data, n);
    auto startsWith = [&](std::string_view prefix) {
        if (line.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
        return true;
    };
    if (line.starts_with("HTTP/")) t->rangeStart = -1;  // a new response (after a redirect)
    if (startsWith("content-range:")) {
        size_t p = sizeof("content-range:") - 1;
        while (p < line.size() && line[p] == ' ') ++p;
        if (line.size() - p >= 5 && std::tolower(static_cast<unsigned char>(line[p])) == 'b') {
            std::string_view unit = line.substr(p, 5);
            bool bytes = true;
            for (size_t i = 0; i < 5; ++i)
                if (std::tolower(static_cast<unsigned char>(unit[i])) != "bytes"[i]) bytes = false;
            if (bytes) {
                p += 5;
                while (p < line.size() && line[p] == ' ') ++p;
                long long v = -1;
                auto [end, ec] = std::from_chars(line.data() + p, line.data() + line.size(), v);
                t->rangeStart = ec == std::errc() && end != line.data() + p ? v : -1;
            }
        }
    }
    return n;
}

size_t DownloadWorker::OnFileData(char* data, size_t size, size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto& b = *t->batch;
    const FileTask::Route& route = *t->route;
    size_t n = size * nmemb;
    if (!t->statusChecked) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        if (t->offset > 0 && code == 206) {
            if (t->rangeStart != static_cast<long long>(t->offset)) {
                t->failure = "GET " + t->url + ": the server answered a different range";
                t->restart = true;
                return 0;
            }
        } else if (code == 200) {
            if (t->offset > 0) {
                // The server sent the whole file: start the temporary file, and its hash, again.
                if (::ftruncate(t->fd, 0) != 0 || ::lseek(t->fd, 0, SEEK_SET) < 0) {
                    t->failure = "cannot write " + route.temp + ": " + std::strerror(errno);
                    t->diskError = true;
                    return 0;
                }
                t->offset = 0;
                t->onDisk = 0;
                Credit(b, t->index, 0);
                t->worker->hashing_->End(t->hash, false);
                t->hash = t->worker->hashing_->Begin(t->batch, t->route, t->index, 0);
            }
        } else {
            t->failure = HttpError(t->url, code);
            return 0;
        }
        t->statusChecked = true;
    }
    if (t->offset + t->received + n > route.size) {
        t->failure = "GET " + t->url + ": the server sent more than the " + std::to_string(route.size) +
                     " bytes of the manifest entry";
        t->restart = true;
        return 0;
    }
    if (t->held) {
        t->held->bytes.insert(t->held->bytes.end(), data, data + n);
    } else if (!t->worker->Store(*t, data, n)) {
        t->failure = "cannot write " + route.temp + ": " + std::strerror(errno);
        t->diskError = true;
        return 0;
    }
    t->received += n;
    t->lastData = Clock::now();
    Credit(b, t->index, t->offset + t->received);
    return n;
}

bool DownloadWorker::Store(Transfer& t, const char* data, size_t n) {
    while (n > 0) {
        if (!t.chunk) {
            t.chunk = chunks_->Take();
            if (!t.chunk) {  // all chunks are out: straight to disk, to be read back
                if (!Files::WriteAll(t.fd, data, n)) return false;
                t.onDisk += n;
                if (t.hash) hashing_->Written(t.hash, t.onDisk, false);
                return true;
            }
        }
        size_t k = std::min(n, kChunkBytes - t.chunkSize);
        std::memcpy(t.chunk.get() + t.chunkSize, data, k);
        t.chunkSize += k;
        data += k;
        n -= k;
        if (t.chunkSize == kChunkBytes && !WriteChunk(t)) return false;
    }
    return true;
}

bool DownloadWorker::WriteChunk(Transfer& t) {
    if (t.chunkSize == 0) return true;
    if (!Files::WriteAll(t.fd, t.chunk.get(), t.chunkSize)) return false;
    uint64_t at = t.onDisk;
    t.onDisk += t.chunkSize;
    size_t size = std::exchange(t.chunkSize, 0);
    if (!t.hash) {
        t.chunk.reset();
        return true;
    }
    hashing_->AddChunk(t.hash, at, size, std::move(t.chunk));
    hashing_->Written(t.hash, t.onDisk, false);
    return true;
}

static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback is declared with int64_t");

int DownloadWorker::OnProgress(void* user, int64_t, int64_t, int64_t, int64_t) {
    auto* t = static_cast<Transfer*>(user);
    auto now = Clock::now();
    if (now - t->lastData >= std::chrono::seconds(t->stallSeconds)) {
        t->failure = "GET " + t->url + ": timed out, no data for " + std::to_string(t->stallSeconds) + " s";
        return 1;
    }
    const RateFloor& floor = t->batch->work_->floor;
    if (floor.bytesPerSecond <= 0 || now - t->windowStart < std::chrono::seconds(floor.windowSeconds))
        return 0;
    double seconds = std::chrono::duration<double>(now - t->windowStart).count();
    uint64_t got = t->received - t->windowBytes;
    if (static_cast<double>(got) < static_cast<double>(floor.bytesPerSecond) * seconds) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(got) / seconds);
        t->failure = "GET " + t->url + ": stalled, " + rate + " bytes/s over " +
                     std::to_string(floor.windowSeconds) + " s, below the minimum of " +
                     std::to_string(floor.bytesPerSecond) + " bytes/s";
        return 1;
    }
    t->windowStart = now;
    t->windowBytes = t->received;
    return 0;
}

void DownloadWorker::FinishTask(Transfer& t, int curlResult) {
    auto res = static_cast<CURLcode>(curlResult);
    Batch& b = *t.batch;
    const FileTask::Route& route = *t.route;
    --b.work_->active;
    std::erase(activeTemps_, route.temp);
    if (t.fd >= 0 && !WriteChunk(t) && t.failure.empty()) {
        t.failure = "cannot write " + route.temp + ": " + std::strerror(errno);
        t.diskError = true;
    }
    t.chunk.reset();
    if (t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    std::error_code ec;
    std::string err;
    uint64_t total = t.offset + t.received;
    if (!t.failure.empty()) {
        err = t.failure;
    } else if (res == CURLE_FILESIZE_EXCEEDED) {  // announced by the server before any byte came
        err = "GET " + t.url + ": the server sent more than the " + std::to_string(route.size) +
              " bytes of the manifest entry";
        t.restart = true;
    } else if (res != CURLE_OK)
        err = CurlError(t.url, res, t.errbuf);
    else if (code != 200 && code != 206)
        err = HttpError(t.url, code);
    else if (total != route.size)
        err = "GET " + t.url + ": truncated body, " + std::to_string(total) + " of " +
              std::to_string(route.size) + " bytes";
    if (err.empty()) {
        activeTemps_.push_back(route.temp);
        ++b.work_->verifying;
        if (t.held) {
            hashing_->CheckHeld(t.batch, t.route, t.index, std::move(t.held));
            return;
        }
        hashing_->End(std::exchange(t.hash, nullptr), true);
        return;
    }
    if (t.hash) hashing_->End(std::exchange(t.hash, nullptr), false);
    // A bundle half built is of no use to the next try, which builds afresh; the dropped job keeps
    // its own file open until it lets go.
    if (route.build) ::unlink(route.build->output.c_str());
    // A delta the server does not have, or sends wrong, is not worth more tries: the whole file is.
    if (route.form == FileTask::Form::Delta && !t.diskError && (t.restart || (code >= 400 && code < 500))) {
        t.held.reset();
        if (FallBack(b, t.index, err, route.temp)) return;
    }
    if (t.restart || t.diskError) {
        t.held.reset();
        fs::remove(route.temp, ec);
        Credit(b, t.index, 0);
    }
    FailedTry why;
    why.reason = t.diskError ? "disk" : FailureReason(res, code);
    why.retryAfter = RetryAfterOf(t.easy, code);
    TaskFailed(b, t.index, err, !t.diskError, why);
}

// ---- checks ----

void DownloadWorker::TakeResults() {
    for (auto& v : hashing_->TakeResults()) {
        Batch& b = *v.batch;
        --b.work_->verifying;
        if (auto it = std::find(activeTemps_.begin(), activeTemps_.end(), v.route->temp);
            it != activeTemps_.end())
            activeTemps_.erase(it);
        if (v.ok) {
            TaskSucceeded(b, v.index, v.route->size);
            continue;
        }
        bool cancelled = b.cancel_.load();
        if (v.fallback && !cancelled && FallBack(b, v.index, v.error, v.route->temp)) continue;
        std::error_code ec;
        if (v.restart || v.fatal) {
            fs::remove(v.route->temp, ec);
            Credit(b, v.index, 0);
        }
        if (!cancelled)
            TaskFailed(b, v.index, v.error, !v.fatal, {.reason = "check", .retryAfter = std::nullopt});
    }
}

// ---- forms ----

FileTask::Route DownloadWorker::RouteOf(Batch& b, size_t index) {
    const FileTask& task = b.tasks()[index];
    auto form = b.work_->fellBack[index] ? task.WholeForm() : task.form;
    return task.RouteOf(form, static_cast<size_t>(b.work_->attempts[index]));
}

bool DownloadWorker::FallBack(Batch& b, size_t index, const std::string& why, const std::string& temp) {
    const FileTask& task = b.tasks()[index];
    if (task.form != FileTask::Form::Delta || b.work_->fellBack[index]) return false;
    b.work_->fellBack[index] = 1;
    b.work_->attempts[index] = 0;
    std::error_code ec;
    fs::remove(temp, ec);
    // What came of the delta travelled and stays counted; the whole file's bytes are added to the
    // total, and what of the delta never came leaves it.
    uint64_t came = std::exchange(b.work_->credited[index], 0);
    b.addedBytes_.fetch_add(
        static_cast<int64_t>(task.TransferSize(task.WholeForm()) + came) - static_cast<int64_t>(task.size),
        std::memory_order_relaxed);
    b.fallbackCount_.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(b.mutex_);
        b.fallbackNotes_.push_back({index, why});
    }
    b.work_->pending.push_front(index);
    return true;
}

}  // namespace Assets
