/*
 * Keeps pending file writes in one mutex-guarded queue and runs them on a background thread.
 * Submit adds a job or updates one still queued, and starts the thread on first use; Loop takes
 * jobs from the front and does the write and the callbacks with the mutex released. Flush compares
 * the submitted and completed counters instead of tracking single jobs.
 */
#include "platform/engine/RecordWriter.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/AtomicFile.h"

namespace Engine {
namespace {

struct Job {
    std::filesystem::path path;
    std::string bytes;
    std::vector<RecordWriter::Done> done;
};

struct WriterState {
    std::mutex mutex;
    std::condition_variable wake;      // the thread: a job or the stop came
    std::condition_variable finished;  // Flush: a job ended
    std::deque<Job> queue;
    long long submitted = 0;  // jobs accepted (replacing a queued write does not count)
    long long completed = 0;  // jobs ended; jobs end in submission order
    bool running = false;
    bool stopping = false;
    std::thread thread;
    RecordWriter::WriteFn write;
};

// Never destroyed: a thread may still submit while statics are torn down at exit.
WriterState& W() {
    static auto* s = new WriterState();
    return *s;
}

void StopAtExit() {
    auto& w = W();
    {
        std::unique_lock lock(w.mutex);
        if (!w.running) return;
        w.stopping = true;
    }
    w.wake.notify_all();
    // Joined only after the lock is released: Loop needs the mutex to see the stop, so joining
    // under it would deadlock.
    if (w.thread.joinable()) w.thread.join();
}

void Loop() {
    auto& w = W();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return w.stopping || !w.queue.empty(); });
        if (w.queue.empty()) return;  // stopping, and everything is written
        Job job = std::move(w.queue.front());
        w.queue.pop_front();
        // Copied under the lock, so a SetWriteFunction call during this write takes effect from
        // the next job.
        auto write = w.write;
        lock.unlock();
        std::optional<std::string> error;
        try {
            if (write)
                write(job.path, job.bytes);
            else
                AtomicFile::Write(job.path, job.bytes);
        } catch (const std::exception& e) {
            error = e.what();
        }
        for (auto& d : job.done)
            if (d) d(error);
        lock.lock();
        // Counted after the callbacks, so Flush returns only once they have run too.
        w.completed++;
        w.finished.notify_all();
    }
}

}  // namespace

void RecordWriter::Submit(std::filesystem::path path, std::string bytes, Done done) {
    auto& w = W();
    {
        std::lock_guard lock(w.mutex);
        // A job being written has already left the queue, so a submit for its path gets a new job
        // behind it.
        for (auto& queued : w.queue) {
            if (queued.path == path) {
                queued.bytes = std::move(bytes);
                queued.done.push_back(std::move(done));
                return;
            }
        }
        w.queue.push_back(Job{std::move(path), std::move(bytes), {}});
        w.queue.back().done.push_back(std::move(done));
        w.submitted++;
        if (!w.running) {
            w.running = true;
            w.thread = std::thread(Loop);
            std::atexit(StopAtExit);
        }
    }
    w.wake.notify_one();
}

void RecordWriter::Flush() {
    auto& w = W();
    std::unique_lock lock(w.mutex);
    // With 5 submitted and 3 completed, this waits for two more completions; jobs added meanwhile
    // do not extend the wait.
    long long target = w.submitted;
    w.finished.wait(lock, [&] { return w.completed >= target; });
}

void RecordWriter::SetWriteFunction(WriteFn fn) {
    auto& w = W();
    std::lock_guard lock(w.mutex);
    w.write = std::move(fn);
}

long long RecordWriter::CompletedWrites() {
    auto& w = W();
    std::lock_guard lock(w.mutex);
    return w.completed;
}

}  // namespace Engine
