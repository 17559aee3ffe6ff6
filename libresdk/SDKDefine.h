#pragma once
// The send-level bits of a business-intelligence event and the two small enumerations of the SDK
// contracts. Constants only; any thread.
#include <cstdint>

namespace Qor::SDK {

class SDKDefine {
  public:
    static constexpr std::int32_t FLAG_SENDTO_FB = 1;
    // The one sink the production helper feeds from AddAction: the commerce SDK's event report.
    static constexpr std::int32_t FLAG_SENDTO_SS = 2;
    static constexpr std::int32_t FLAG_SENDTO_AJ = 4;
    // 28 bits set, not all 32.
    static constexpr std::int32_t FLAG_SENDTO_ALL = 0x0FFFFFFF;
};

enum class RESULT_CODE : std::int32_t { FAILED = 0, SUCCESS = 1 };

enum class IAP_PURCHASE_TYPE : std::int32_t { INAPP = 0, SUBS = 1 };

}  // namespace Qor::SDK
