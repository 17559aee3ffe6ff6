#pragma once
// One edge of a state machine: from-state, condition, to-state. The edge shares ownership of its
// states and its condition; the machine owns its edges. Main thread only.
#include <memory>

#include "libbase/FSMTransitionCondition.h"

namespace Qor::NewFsm {

class AFSMState;

class Transition {
  public:
    // Throws std::invalid_argument when a state or the condition is missing.
    Transition(std::shared_ptr<AFSMState> fromState, std::shared_ptr<FSMTransitionCondition> condition,
               std::shared_ptr<AFSMState> toState);
    // An edge under FSMTransitionCondition::MDefaultTransitionCondition().
    Transition(std::shared_ptr<AFSMState> fromState, std::shared_ptr<AFSMState> toState);

    const std::shared_ptr<AFSMState>& FromState() const { return mFromState; }
    const std::shared_ptr<AFSMState>& ToState() const { return mToState; }
    const std::shared_ptr<FSMTransitionCondition>& TransitionCondition() const {
        return _mTransitionCondition;
    }

  private:
    std::shared_ptr<AFSMState> mFromState;
    std::shared_ptr<AFSMState> mToState;
    std::shared_ptr<FSMTransitionCondition> _mTransitionCondition;
};

}  // namespace Qor::NewFsm
