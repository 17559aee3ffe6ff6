/*
 * Runs work on detached threads and keeps one process-wide count of them under a mutex; Start
 * raises it, each thread lowers it at its end, and WaitAll sleeps until it is zero.
 */
#include "platform/assets/HelperThreads.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Assets {

namespace {
struct Count {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};
// Never destroyed: threads may still leave while the process exits.
Count& C() {
    static auto* c = new Count();
    return *c;
}
}  // namespace

void HelperThreads::Start(std::function<void()> work) {
    auto& c = C();
    {
        std::lock_guard lock(c.mutex);
        // Counted before the thread exists, so a WaitAll that follows Start cannot see zero while
        // the work is yet to begin.
        ++c.running;
    }
    auto leave = [] {
        auto& c = C();
        std::lock_guard lock(c.mutex);
        // Notified on reaching zero, the one value WaitAll waits for.
        if (--c.running == 0) c.ended.notify_all();
    };
    try {
        std::thread([work = std::move(work), leave] {
            NameThisThread("assets-helper");
            work();
            leave();
        }).detach();
    } catch (...) {
        leave();  // counted but never started: WaitAll must not wait for it
        throw;
    }
}

void HelperThreads::WaitAll() {
    auto& c = C();
    std::unique_lock lock(c.mutex);
    c.ended.wait(lock, [&] { return c.running == 0; });
}

void HelperThreads::NameThisThread(const char* name) {
#if defined(__APPLE__)
    ::pthread_setname_np(name);
#else
    ::pthread_setname_np(::pthread_self(), name);
#endif
}

int HelperThreads::Running() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    return c.running;
}

}  // namespace Assets
