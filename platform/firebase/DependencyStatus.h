/*
 * Gives the dependency check a single result type, in which one value stands for success and the
 * others tell the reasons for failure apart.
 */
#pragma once
// Outcome of the start-up dependency check, with declared names for log lines.
#include "platform/engine/TypeName.h"

namespace Firebase {

// A value-initialized DependencyStatus is Available, so code that has not run the check yet must
// not take a zero value for an answer.
enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};

}  // namespace Firebase

// The list is kept by hand: an enumerator added above needs its pair here too.
QOR_ENUM_NAMES(Firebase::DependencyStatus, "DependencyStatus",
               {Firebase::DependencyStatus::Available, "Available"},
               {Firebase::DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
               {Firebase::DependencyStatus::UnavailableInvalid, "UnavailableInvalid"},
               {Firebase::DependencyStatus::UnavailableMissing, "UnavailableMissing"},
               {Firebase::DependencyStatus::UnavailablePermission, "UnavailablePermission"},
               {Firebase::DependencyStatus::UnavailableUpdaterequired, "UnavailableUpdaterequired"},
               {Firebase::DependencyStatus::UnavailableUpdating, "UnavailableUpdating"},
               {Firebase::DependencyStatus::UnavailableOther, "UnavailableOther"})
