/*
 * Counts seconds from start_ on the steady clock, so changes to the system date move neither Now
 * nor a SleepUntil target.
 */
#include "platform/engine/Clock.h"

#include <thread>

namespace Engine {

double WallClock::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void WallClock::SleepUntil(double t) {
    auto target = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(t));
    std::this_thread::sleep_until(target);
}

}  // namespace Engine
