#pragma once
// Makes the delay routine of CoroutineMgr::Delay. It keeps no state: the routine holds its own
// copies of the delay and the callback. Main thread only.
#include <functional>

#include "platform/engine/Routine.h"

namespace Qor::Utils {

class CoroutineData {
  public:
    // A routine (not started) that waits delay seconds of scaled game time (<= 0: until the next
    // frame) and then calls callback once, if it is set.
    static Engine::Routine DelayCall(float delay, std::function<void()> callback);
};

}  // namespace Qor::Utils
