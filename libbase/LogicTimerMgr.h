#pragma once
// The component singleton that owns one Timer and advances it once per fixed simulation step;
// every operation forwards to that timer. Main thread only.
#include <cstdint>
#include <memory>

#include "libbase/MonoSingleton.h"
#include "libbase/Timer.h"

namespace Qor::Utils {

class LogicTimerMgr : public MonoSingleton<LogicTimerMgr> {
  public:
    std::int32_t Delay(float time, Timer::Callback callback) {
        return timer->Delay(time, std::move(callback));
    }
    std::int32_t DelayLoop(float time, Timer::Callback callback, std::int32_t loop_num) {
        return timer->DelayLoop(time, std::move(callback), loop_num);
    }
    void Stop(std::int32_t id, bool onComplate) { timer->Stop(id, onComplate); }
    void StopAll(bool onComplate) { timer->StopAll(onComplate); }
    void Remove(std::int32_t id) { timer->Remove(id); }
    void RemoveAll() { timer->RemoveAll(); }

    void OnFixedStep() override {
        if (timer) timer->FixedStep();
    }

  protected:
    // Creates the timer (run when the singleton component is created).
    void Init() override {
        if (!timer) timer = std::make_unique<Timer>();
    }

  private:
    std::unique_ptr<Timer> timer;
};

}  // namespace Qor::Utils

QOR_CLASS_NAME(Qor::Utils::LogicTimerMgr, "LogicTimerMgr", "Qor.Utils.LogicTimerMgr")
