#pragma once
// The ad mediation networks, attribution services and analytics services the native SDK can be
// configured with. No operation takes them; they name what the native side's settings may say.
#include <cstdint>

namespace Pier {

enum class AdSourceType : std::int32_t { ApplovinMax = 0, IronSource = 1 };
enum class AttributionType : std::int32_t { AppFlyer = 0, Adjust = 1 };
enum class EventReportType : std::int32_t { ThinkingData = 0, Shence = 1 };

}  // namespace Pier
