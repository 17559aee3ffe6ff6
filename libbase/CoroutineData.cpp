/*
 * A coroutine that waits, then runs its callback unless that is empty.
 */
#include "libbase/CoroutineData.h"

namespace Qor::Utils {

Engine::Routine CoroutineData::DelayCall(float delay, std::function<void()> callback) {
    co_await Engine::WaitSeconds(delay);
    if (callback) callback();
}

}  // namespace Qor::Utils
