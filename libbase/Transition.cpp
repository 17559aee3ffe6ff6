/*
 * Builds the edges of a state machine and refuses incomplete ones, so a constructed edge starts
 * with both states and a condition.
 */
#include "libbase/Transition.h"

#include <stdexcept>

#include "libbase/AFSMState.h"

namespace Qor::NewFsm {

Transition::Transition(std::shared_ptr<AFSMState> fromState,
                       std::shared_ptr<FSMTransitionCondition> condition, std::shared_ptr<AFSMState> toState)
    : mFromState(std::move(fromState)),
      mToState(std::move(toState)),
      _mTransitionCondition(std::move(condition)) {
    // The checks read the members, because the parameters have been moved from.
    if (!mFromState) throw std::invalid_argument("Transition: from-state is null");
    if (!mToState) throw std::invalid_argument("Transition: to-state is null");
    if (!_mTransitionCondition) throw std::invalid_argument("Transition: condition is null");
}

// Delegates, so the default condition passes the same null check.
Transition::Transition(std::shared_ptr<AFSMState> fromState, std::shared_ptr<AFSMState> toState)
    : Transition(std::move(fromState), FSMTransitionCondition::MDefaultTransitionCondition(),
                 std::move(toState)) {}

}  // namespace Qor::NewFsm
