/*
 * Builds the shared default edge condition on first use and never frees it, so references stay
 * valid.
 */
#include "libbase/FSMTransitionCondition.h"

const std::shared_ptr<FSMTransitionCondition>& FSMTransitionCondition::MDefaultTransitionCondition() {
    static const auto* condition = new std::shared_ptr<FSMTransitionCondition>(
        std::make_shared<FSMTransitionCondition>("default_MFinishedTransitionCondition"));
    return *condition;
}
