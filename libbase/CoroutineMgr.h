#pragma once
// The component singleton that hosts routines and delayed calls for code that is not a component
// itself. The routines run on this component and end with it: a delayed call cannot be cancelled,
// and one still pending when the manager is destroyed never runs. Main thread only.
#include <functional>

#include "libbase/MonoSingleton.h"
#include "platform/engine/Routine.h"

namespace Qor::Utils {

class CoroutineMgr : public MonoSingleton<CoroutineMgr> {
  public:
    // Calls callback once, delay seconds of scaled game time from now (<= 0: in the next frame).
    void Delay(float delay, std::function<void()> callback);
    // Starts the routine on this component.
    void BeginCoroutine(Engine::Routine func);
};

}  // namespace Qor::Utils

QOR_CLASS_NAME(Qor::Utils::CoroutineMgr, "CoroutineMgr", "Qor.Utils.CoroutineMgr")
