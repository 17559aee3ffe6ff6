/*
 * Ends an operation once, as succeeded or failed.
 */
#include "platform/assets/AssetOperation.h"

namespace Assets {

void AssetOperation::Succeed() {
    if (isDone()) return;
    status_ = OperationStatus::Succeed;
    Complete();
}

void AssetOperation::Fail(std::string error) {
    if (isDone()) return;
    status_ = OperationStatus::Failed;
    // Set before Complete, so completion callbacks can read the error.
    error_ = std::move(error);
    Complete();
}

}  // namespace Assets
