#include "libresdk/PierSDKHelper/ResultPierSDKBase.h"

#include "PierCommerceOverSea/PierSDKResult.h"

namespace Qor::SDK::PierSDKHelper {

bool ResultPierSDKBase::SetResult(const Pier::PierSDKResult& sdkResult) {
    srcResult = std::make_shared<const Pier::PierSDKResult>(sdkResult);
    success = sdkResult.success;
    msg = sdkResult.msg;
    return true;
}

void ResultPierSDKBase::DataCopy(const ResultPierSDKBase* src, ResultPierSDKBase* dst) {
    if (!src || !dst) return;
    dst->srcResult = src->srcResult;
    dst->success = src->success;
    dst->msg = src->msg;
}

const std::string& ResultPierSDKBase::SrcData() const {
    static const std::string none;
    return srcResult ? srcResult->data : none;
}

}  // namespace Qor::SDK::PierSDKHelper
