#pragma once
// Base of every state of a state machine (FSM). A state is named after its concrete class, as
// declared with QOR_CLASS_NAME (simple name, no namespace); the machine matches states by that name.
// States are created with std::make_shared and are shared by the edges (Transition) that name them;
// a state refers back to its machine without owning it. Routines a state starts run on the
// machine's component and outlive the state. Main thread only.
#include <any>
#include <functional>
#include <memory>
#include <string>

#include "libbase/FSMStateType.h"
#include "libbase/FSMTransitionCondition.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/TypeName.h"

namespace Qor::NewFsm {

class FSM;

class AFSMState : public std::enable_shared_from_this<AFSMState> {
  public:
    // DefaultEnter when isDefaultRun (the machine's start state), Idle otherwise.
    explicit AFSMState(bool isDefaultRun);
    virtual ~AFSMState() = default;
    AFSMState(const AFSMState&) = delete;
    AFSMState& operator=(const AFSMState&) = delete;

    // The declared simple class name of the concrete state. Throws std::logic_error for a class
    // that was never declared with QOR_CLASS_NAME, so two undeclared classes never pass for one state.
    const std::string& Name() const;
    FSMStateType StateType() const { return mStateType; }
    FSM* Fsm() const { return mFsm.get(); }

    // Leave under the default condition with no data for the next state.
    void Finish();
    // Leave under aTransitionCondition: the first edge from a state of this name under a condition
    // of that name is taken and its target entered with nextStateData, inside this call.
    // A state finishes once: while the machine's running state is not a state of this name (it
    // has finished already, or the machine is idle), the call only logs a warning.
    // Throws std::invalid_argument for a null condition, std::logic_error without a machine.
    void Finish(const std::shared_ptr<FSMTransitionCondition>& aTransitionCondition,
                std::any nextStateData = {});
    // Leave without entering another state.
    void Exit();
    // Enter this state directly, with no edge.
    void DefaultEnterState(std::any data = {});
    void SetFSM(FSM* fsm);

    // A routine hosted by the machine's component (it keeps running after this state has exited).
    Engine::RoutineHandle StartRoutine(Engine::Routine routine);
    // Calls action once, delayTime seconds of scaled game time later, on the machine's component.
    // Throws std::invalid_argument when action is empty.
    Engine::RoutineHandle Delay(float delayTime, std::function<void()> action);

    virtual void OnUpdate() {}
    virtual void OnFixUpdate() {}

  protected:
    // Base: the info line "==>State OnEnter:" + Name().
    virtual void OnEnter(const std::any& data);
    // Base: the info line "==>State OnExit:" + Name().
    virtual void OnExit();

  private:
    friend class FSM;
    void Enter(std::any data);
    void LeaveMachine();  // mStateType = Exit, OnExit, machine idle

    Engine::Ref<FSM> mFsm;
    mutable std::string mName;  // resolved from the dynamic type on first use
    FSMStateType mStateType;
};

}  // namespace Qor::NewFsm

QOR_CLASS_NAME(Qor::NewFsm::AFSMState, "AFSMState", "Qor.NewFsm.AFSMState")
