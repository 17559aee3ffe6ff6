#pragma once
// Countdown timers of game logic, advanced by FixedStep once per fixed simulation step (by the
// fixed step length of the engine). Each timer has an id (from 1; -1 stands for no timer), a period,
// a callback and a repeat count. The Timer owns its entries; callbacks may start, stop and remove
// timers while a step runs. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Qor::Utils {

class Timer {
  public:
    using Callback = std::function<void()>;

    // One-shot timer. With time <= 0 the callback runs now, no entry is made, and a new id is
    // still returned.
    std::int32_t Delay(float time, Callback callback);
    // Repeating timer with loop_num calls (-1: without end; 0 or less: none).
    std::int32_t DelayLoop(float time, Callback callback, std::int32_t loop_num);
    // Marks the first entry with that id finished; with OnComplate its callback runs once, now.
    void Stop(std::int32_t id, bool OnComplate);
    void StopAll(bool OnComplate);
    // Marks the first entry with that id finished and drops its callback.
    void Remove(std::int32_t id);
    // Drops everything and restarts the ids at 1. Called from a timer's callback, it also ends the
    // step that runs it (the entries made after it wait for the next step).
    void RemoveAll();
    // One fixed step: newest entry first, every expired entry's callback; then finished entries go.
    void FixedStep();

    // Entries in the list, finished ones included until the end of the next step.
    std::size_t Count() const { return mList.size(); }

  private:
    class TimeInfo {
      public:
        TimeInfo(std::int32_t _id, float _time, std::int32_t _loop_num, Callback callback)
            : id(_id), left(_time), time(_time), loop_num(_loop_num), m_callback(std::move(callback)) {}
        void update(float t) { left -= t; }
        // Back to a full period; false when no call is left.
        bool reset() {
            left = time;
            if (loop_num == -1) return true;
            if (loop_num <= 0) return false;
            --loop_num;
            return true;
        }

        std::int32_t id;
        float left;
        float time;
        std::int32_t loop_num;
        bool finished = false;
        Callback m_callback;
    };

    std::int32_t NextId();
    TimeInfo* Find(std::int32_t id);

    std::vector<std::shared_ptr<TimeInfo>> mList;
    std::int32_t index = 0;
    std::uint64_t clears_ = 0;  // counts RemoveAll calls, so a running step sees one
};

}  // namespace Qor::Utils
