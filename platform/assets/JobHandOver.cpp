#include "platform/assets/JobHandOver.h"

#include <utility>

namespace Assets {

void JobHandOver::Leave(std::function<void()> deliver) {
    {
        std::lock_guard lock(mutex_);
        deliver_ = std::move(deliver);
        ready_ = true;
    }
    made_.notify_all();
}

bool JobHandOver::Ready() {
    std::lock_guard lock(mutex_);
    return ready_;
}

bool JobHandOver::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return made_.wait_until(lock, deadline, [this] { return ready_; });
}

bool JobHandOver::Deliver() {
    std::function<void()> deliver;
    {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        if (delivered_) return true;
        delivered_ = true;
        deliver = std::move(deliver_);
    }
    // Outside the lock: the receiver may start the next job, or drop the last reference to this.
    if (deliver) deliver();
    return true;
}

}  // namespace Assets
