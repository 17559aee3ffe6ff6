/*
 * Takes over a raw SDK answer's flag and message, and hands them on between results.
 */
#include "libresdk/PierSDKHelper/ResultPierSDKBase.h"

namespace Qor::SDK::PierSDKHelper {

bool ResultPierSDKBase::SetResult(const Pier::PierSDKResult& sdkResult) {
    srcResult = std::make_shared<const Pier::PierSDKResult>(sdkResult);
    success = sdkResult.success;
    msg = sdkResult.msg;
    return true;
}

// The typed data of derived results is not carried; the converters fill it afterwards.
void ResultPierSDKBase::DataCopy(const ResultPierSDKBase* src, ResultPierSDKBase* dst) {
    if (!src || !dst) return;
    dst->srcResult = src->srcResult;
    dst->success = src->success;
    dst->msg = src->msg;
}

}  // namespace Qor::SDK::PierSDKHelper
