#pragma once
// The typed view of one raw answer of the commerce SDK (Pier::PierSDKResult): its success flag and
// message, and a private copy of the raw answer kept for DataCopy. A plain value owned by whoever
// receives it; the raw copy is shared between the results that DataCopy links. Main thread.
#include <memory>
#include <string>

#include "PierCommerceOverSea/PierSDKResult.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

class ResultPierSDKBase {
  public:
    bool success = false;
    std::string msg;

    virtual ~ResultPierSDKBase() = default;

    // Keeps a copy of the raw answer and takes its success flag and message; true.
    virtual bool SetResult(const Pier::PierSDKResult& sdkResult);
    // When both are given: the raw answer, success and msg of src go to dst. Otherwise nothing.
    static void DataCopy(const ResultPierSDKBase* src, ResultPierSDKBase* dst);

    // The raw answer (null before SetResult).
    const std::shared_ptr<const Pier::PierSDKResult>& SrcResult() const { return srcResult; }

  protected:
    // The raw answer's data text (empty before SetResult).
    const std::string& SrcData() const {
        static const std::string none;
        return srcResult ? srcResult->data : none;
    }

  private:
    std::shared_ptr<const Pier::PierSDKResult> srcResult;
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::ResultPierSDKBase, "ResultPierSDKBase",
               "Qor.SDK.PierSDKHelper.ResultPierSDKBase")
