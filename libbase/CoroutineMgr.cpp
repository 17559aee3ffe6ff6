/*
 * Starts delayed callbacks and ready-made routines on this component; the handles are dropped, so
 * callers get none.
 */
#include "libbase/CoroutineMgr.h"

#include "libbase/CoroutineData.h"

namespace Qor::Utils {

void CoroutineMgr::Delay(float delay, std::function<void()> callback) {
    StartRoutine(CoroutineData::DelayCall(delay, std::move(callback)));
}

void CoroutineMgr::BeginCoroutine(Engine::Routine func) {
    StartRoutine(std::move(func));
}

}  // namespace Qor::Utils
