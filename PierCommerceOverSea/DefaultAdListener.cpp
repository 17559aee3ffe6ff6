#include "PierCommerceOverSea/DefaultAdListener.h"

#include "PierCommerceOverSea/PierSDKCallback.h"

namespace Pier {

void DefaultAdListener::PostMainThread(AdListenerMethodName methodName) {
    // A copy of the callback travels with the action, so a listener that dies before the drain
    // leaves nothing dangling.
    if (!callback) return;
    PierSDKCallback::SetEnquene([cb = callback, methodName] { cb(methodName); });
}

}  // namespace Pier
