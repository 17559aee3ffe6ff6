#pragma once
// A double as a float the way the platform converts one (a cast that rounds to nearest): beyond the
// float range it becomes the float's largest value or an infinity instead of undefined behaviour.
// Stateless; any thread.
#include <cmath>
#include <limits>

namespace Qor::LocalData {

inline float NarrowToFloat(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(d) || std::fabs(d) <= kMax) return static_cast<float>(d);
    // Halfway between the largest float and 2^128: from there on the rounding reaches infinity.
    constexpr double kHalfway = 0x1.ffffffp+127;
    const float big =
        std::fabs(d) >= kHalfway ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return d < 0 ? -big : big;
}

}  // namespace Qor::LocalData
