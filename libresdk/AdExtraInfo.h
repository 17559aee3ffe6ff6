#pragma once
// The caller's description of one ad show. The caller creates it and hands it to the show as a
// shared object; the helper sets adUnitId and hands the same object back to every listener call of
// that show, so the caller sees the change. Main thread.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK {

struct AdExtraInfo {
    std::string adUnitId;     // set by the helper to the unit being shown
    std::string from;         // the caller's placement; the SDK's scene name of the show
    std::int32_t amount = 0;  // the caller's reward amount
    std::string obj;          // the caller's free text
    std::int32_t adType = 0;  // the caller's ad kind
    QOR_FIELDS(AdExtraInfo, adUnitId, from, amount, obj, adType)
};

}  // namespace Qor::SDK

QOR_CLASS_NAME(Qor::SDK::AdExtraInfo, "AdExtraInfo", "Qor.SDK.AdExtraInfo")
