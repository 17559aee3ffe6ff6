#pragma once
// One A/B experiment answer; experimentId and markNum read "NULL" and -1 until filled. Filled from the
// JSON data of an SDK answer by exact member name, so the field names are the wire keys. A plain value
// owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct ExperimentData {
    std::string experimentId = "NULL";
    std::int32_t markNum = -1;
    bool status = false;
    std::string msg;
    std::int32_t experimentStatus = 0;
    bool whiteUser = false;
    std::string extra;
    QOR_FIELDS(ExperimentData, experimentId, markNum, status, msg, experimentStatus, whiteUser, extra)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::ExperimentData, "ExperimentData",
               "Qor.SDK.PierSDKHelper.ExperimentData")
