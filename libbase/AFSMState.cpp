/*
 * Runs one state's life inside its machine: entering, leaving, and following an edge to the next
 * state. Enter records the state as the machine's running state and calls OnEnter; Finish looks up
 * an edge by state and condition name, leaves through LeaveMachine and enters the edge's target in
 * the same call. They share the machine's mRunState, which decides whether a Finish counts. SetFSM
 * must come before Enter, Finish or StartRoutine, which throw without a machine.
 */
#include "libbase/AFSMState.h"

#include <stdexcept>
#include <typeinfo>

#include "libbase/CoroutineData.h"
#include "libbase/FSM.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"

namespace Qor::NewFsm {

namespace {
// The trace's name of the machine a state runs in.
std::string MachineOf(const FSM* fsm) {
    return fsm ? fsm->MachineName() : std::string();
}
}  // namespace

AFSMState::AFSMState(bool isDefaultRun)
    : mStateType(isDefaultRun ? FSMStateType::DefaultEnter : FSMStateType::Idle) {}

const std::string& AFSMState::Name() const {
    if (mName.empty()) {
        // typeid sees the concrete class only once its constructor has begun; a call from the base
        // constructor would find AFSMState itself and keep that name in mName for good.
        const Engine::ClassNameInfo* info = Engine::TypeNames::Find(typeid(*this));
        if (!info)
            throw std::logic_error(std::string("state class without QOR_CLASS_NAME declaration: ") +
                                   Engine::TypeNames::NameOf(typeid(*this)));
        mName = info->simple;
    }
    return mName;
}

void AFSMState::Finish() {
    Finish(FSMTransitionCondition::MDefaultTransitionCondition(), {});
}

void AFSMState::Finish(const std::shared_ptr<FSMTransitionCondition>& aTransitionCondition,
                       std::any nextStateData) {
    if (!aTransitionCondition) throw std::invalid_argument("AFSMState::Finish: condition is null");
    FSM* fsm = mFsm.get();
    if (!fsm) throw std::logic_error("AFSMState::Finish: state " + Name() + " has no machine");
    auto keepSelf = weak_from_this().lock();  // the next state may drop the edges that hold this one
    const std::string& condition = aTransitionCondition->GetName();
    // A state finishes once: a second press of a box's button, or a routine that outlived its
    // state, must not start a second run of what follows. The machine matches states by name, so a
    // state of the running state's name may finish for it.
    const auto& running = fsm->mRunState;
    if (!running || running->Name() != Name()) {
        Engine::Log::Warning("==>State " + Name() + " is not running: Finish(" + condition + ") ignored");
        return;
    }
    std::shared_ptr<Transition> found;
    for (const auto& t : fsm->mTransitions) {
        if (t->FromState()->Name() == Name() && t->TransitionCondition()->GetName() == condition) {
            found = t;
            break;
        }
    }
    // Without a matching edge the state stays the running one and nextStateData is dropped, so a
    // later Finish under another condition can still succeed.
    if (!found) {
        Engine::Log::Info("======ERROR:??????[" + Name() + "]??????[" + condition + "]??????");
        return;
    }
    // Leaving comes first: LeaveMachine clears mRunState, so after Enter it would wipe out the
    // target just recorded there.
    LeaveMachine();
    auto target = found->ToState();
    target->Enter(std::move(nextStateData));
}

void AFSMState::Exit() {
    LeaveMachine();
}

void AFSMState::LeaveMachine() {
    mStateType = FSMStateType::Exit;
    if (Engine::Trace::isOpen())
        Engine::Trace::Write("fsm", {{"machine", MachineOf(Fsm())}, {"event", "exit"}, {"state", Name()}});
    OnExit();
    // Cleared only after OnExit, which therefore still finds this state recorded as running. A
    // missing machine is tolerated here, unlike in Enter and Finish.
    if (FSM* fsm = mFsm.get()) fsm->mRunState.reset();
}

void AFSMState::DefaultEnterState(std::any data) {
    Enter(std::move(data));
}

void AFSMState::SetFSM(FSM* fsm) {
    mFsm = Engine::Ref<FSM>(fsm);
}

void AFSMState::Enter(std::any data) {
    FSM* fsm = mFsm.get();
    if (!fsm) throw std::logic_error("AFSMState: state " + Name() + " entered without a machine");
    auto self = weak_from_this().lock();
    if (!self) throw std::logic_error("AFSMState: state " + Name() + " is not held by a std::shared_ptr");
    mStateType = FSMStateType::Enter;
    // Recorded before OnEnter, so that a Finish called from inside OnEnter passes the
    // running-state check.
    fsm->mRunState = self;
    if (Engine::Trace::isOpen())
        Engine::Trace::Write("fsm", {{"machine", MachineOf(Fsm())}, {"event", "enter"}, {"state", Name()}});
    OnEnter(data);
    mStateType = FSMStateType::Running;
}

Engine::RoutineHandle AFSMState::StartRoutine(Engine::Routine routine) {
    FSM* fsm = mFsm.get();
    if (!fsm) throw std::logic_error("AFSMState::StartRoutine: state " + Name() + " has no machine");
    return fsm->StartRoutine(std::move(routine));
}

Engine::RoutineHandle AFSMState::Delay(float delayTime, std::function<void()> action) {
    // Checked here because DelayCall skips an empty callback silently, long after the faulty call
    // has returned.
    if (!action) throw std::invalid_argument("AFSMState::Delay: action is null");
    return StartRoutine(Qor::Utils::CoroutineData::DelayCall(delayTime, std::move(action)));
}

void AFSMState::OnEnter(const std::any&) {
    Engine::Log::Info("==>State OnEnter:" + Name());
}

void AFSMState::OnExit() {
    Engine::Log::Info("==>State OnExit:" + Name());
}

}  // namespace Qor::NewFsm
