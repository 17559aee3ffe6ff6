/*
 * Counts down a list of entries and runs their callbacks from FixedStep. Stop and Remove only mark
 * entries as finished; erasing waits for the end of a step, so that indexes stay valid while
 * callbacks run. RemoveAll clears the list at once and raises clears_ so that a running step
 * notices.
 */
#include "libbase/Timer.h"

#include "platform/engine/Time.h"

namespace Qor::Utils {

std::int32_t Timer::NextId() {
    // Added as unsigned, because signed overflow is undefined.
    index = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) + 1u);
    return index;
}

Timer::TimeInfo* Timer::Find(std::int32_t id) {
    for (auto& e : mList)
        if (e->id == id) return e.get();
    return nullptr;
}

std::int32_t Timer::Delay(float time, Callback callback) {
    std::int32_t id = NextId();
    if (time <= 0) {
        if (callback) callback();
        return id;
    }
    mList.push_back(std::make_shared<TimeInfo>(id, time, 1, std::move(callback)));
    return id;
}

std::int32_t Timer::DelayLoop(float time, Callback callback, std::int32_t loop_num) {
    std::int32_t id = NextId();
    mList.push_back(std::make_shared<TimeInfo>(id, time, loop_num, std::move(callback)));
    return id;
}

void Timer::Stop(std::int32_t id, bool OnComplate) {
    if (id == -1) return;
    TimeInfo* e = Find(id);
    if (!e) return;
    e->finished = true;
    if (OnComplate && e->m_callback) {
        Callback cb = e->m_callback;  // the callback may remove its own entry
        cb();
    }
}

void Timer::StopAll(bool OnComplate) {
    // Works on a copy, since callbacks may append to or clear mList; entries they add are not
    // stopped.
    auto entries = mList;
    for (auto& e : entries) {
        e->finished = true;
        if (OnComplate && e->m_callback) {
            Callback cb = e->m_callback;
            cb();
        }
    }
}

void Timer::Remove(std::int32_t id) {
    TimeInfo* e = Find(id);
    if (!e) return;
    e->finished = true;
    e->m_callback = nullptr;
}

void Timer::RemoveAll() {
    for (auto& e : mList) {
        e->finished = true;
        e->m_callback = nullptr;
    }
    mList.clear();
    index = 0;
    ++clears_;
}

void Timer::FixedStep() {
    if (mList.empty()) return;
    const float d = static_cast<float>(Engine::Time::fixedDeltaTime());
    const std::uint64_t clears = clears_;
    const std::size_t n = mList.size();
    for (std::size_t i = n; i-- > 0;) {
        std::shared_ptr<TimeInfo> e = mList[i];  // entries are only appended during a step
        e->update(d);
        // Zero is not yet expired: with a period of 0.5 and steps of 0.25, left goes 0.25, 0,
        // -0.25 and the callback runs on the third step.
        if (!(e->left < 0)) continue;
        // reset uses up a call before it is made: a one-shot entry goes from 1 to 0 and fires,
        // then runs a second period and is finished at its next expiry.
        if (!e->reset()) {
            e->finished = true;
            continue;
        }
        if (e->finished || !e->m_callback) continue;
        Callback cb = e->m_callback;
        cb();
        if (clears != clears_) return;  // RemoveAll from the callback: this list is gone
    }
    // Backwards, so that erasing does not shift entries still to be checked.
    for (std::size_t i = mList.size(); i-- > 0;)
        if (mList[i]->finished) mList.erase(mList.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace Qor::Utils
