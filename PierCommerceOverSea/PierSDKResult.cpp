/*
 * Parses a result's data text anew on each request and renders the whole result as one line,
 * masked when it names a token.
 */
#include "PierCommerceOverSea/PierSDKResult.h"

#include "PierCommerceOverSea/SecretMask.h"

namespace Pier {

Engine::Json PierSDKResult::DataToJsonData() const {
    return Engine::Json::parse(data);
}

std::string PierSDKResult::ToString() const {
    std::string text =
        std::string("success:") + (success ? "True" : "False") + ", data:" + data + ", msg:" + msg;
    return SecretMask::MayHoldSecret(text) ? SecretMask::Mask(text) : text;
}

}  // namespace Pier
