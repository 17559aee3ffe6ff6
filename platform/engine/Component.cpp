/*
 * Hosts a component's routines and message receivers. StartRoutine takes the coroutine out of the
 * Routine, ties it to this component through a shared RoutineState and lists that in routines_,
 * from which StopAllRoutines, also run by the destructor, ends it. DeliverMessage finds the
 * receiver by method name and logs what it throws.
 */
#include "platform/engine/Component.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

Component::Component() = default;

Component::~Component() {
    StopAllRoutines();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !IsDestroyed() && sceneObject_ && sceneObject_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine r, bool nested) {
    auto h = r.Release();
    auto st = std::make_shared<RoutineState>();
    if (!h) {
        st->finished = true;
        return RoutineHandle(st);
    }
    h.promise().host = this;
    st->handle = h;
    st->host = this;
    st->nested = nested;
    if (IsDestroyed()) {  // a destroyed host runs nothing
        st->Destroy();
        return RoutineHandle(st);
    }
    // Listed before its first run, so a StopAllRoutines call made from inside that run finds it;
    // st keeps the state alive meanwhile.
    routines_.push_back(st);
    RoutineHandle::Resume(st);
    return RoutineHandle(st);
}

void Component::StopRoutine(const RoutineHandle& h) {
    if (auto& st = h.state(); st && st->host == this) st->Destroy();
}

void Component::StopAllRoutines() {
    // Taken out first, so code that Destroy sets off can change routines_ without upsetting this
    // loop.
    auto list = std::move(routines_);
    routines_.clear();
    for (auto& st : list) st->Destroy();
}

std::size_t Component::RunningRoutineCount() const {
    return std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->finished; });
}

void Component::RegisterMessageReceiver(const std::string& method,
                                        std::function<void(const std::string&)> fn) {
    receivers_[method] = std::move(fn);
}

bool Component::DeliverMessage(const std::string& method, const std::string& text) {
    auto it = receivers_.find(method);
    if (it == receivers_.end()) return false;
    auto fn = it->second;  // the receiver may re-register while it runs
    try {
        fn(text);
    } catch (...) {
        std::string where = "message receiver " + method;
        if (sceneObject_) where += " on scene object \"" + sceneObject_->name() + "\"";
        Log::Exception(std::current_exception(), where);
    }
    // True means a receiver was found, even if it threw.
    return true;
}

}  // namespace Engine
