#pragma once
// The business-intelligence event identifiers; an event's id is the value's name as text.
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Vantor2::Launch::SDK {

enum class BITypeID : std::int32_t {
    RE_update_open = 0,
    RE_launch = 1,
    RE_remote = 2,
    RE_gm = 3,
    RE_bug_log = 4,
    RE_hotfix = 5,
    RE_loading = 6,
    RE_forceupdate = 7,  // no sender: force-update events go out as RE_hotfix
    RE_vantor2_privacy = 8,
};

}  // namespace Vantor2::Launch::SDK

QOR_ENUM_NAMES(Vantor2::Launch::SDK::BITypeID, "BITypeID",
               {Vantor2::Launch::SDK::BITypeID::RE_update_open, "RE_update_open"},
               {Vantor2::Launch::SDK::BITypeID::RE_launch, "RE_launch"},
               {Vantor2::Launch::SDK::BITypeID::RE_remote, "RE_remote"},
               {Vantor2::Launch::SDK::BITypeID::RE_gm, "RE_gm"},
               {Vantor2::Launch::SDK::BITypeID::RE_bug_log, "RE_bug_log"},
               {Vantor2::Launch::SDK::BITypeID::RE_hotfix, "RE_hotfix"},
               {Vantor2::Launch::SDK::BITypeID::RE_loading, "RE_loading"},
               {Vantor2::Launch::SDK::BITypeID::RE_forceupdate, "RE_forceupdate"},
               {Vantor2::Launch::SDK::BITypeID::RE_vantor2_privacy, "RE_vantor2_privacy"})
