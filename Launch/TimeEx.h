#pragma once
// A point in time for the game clock's day arithmetic: Unix seconds (already shifted by whatever
// offset its creator chose) and a forced offset subtracted before the day is taken. A plain value.
#include <cmath>
#include <cstdint>

class TimeEx {
  public:
    static constexpr std::int64_t kUnixEpochTicks = 621355968000000000;  // 1970-01-01 in 100 ns ticks
    static constexpr std::int64_t kTicksPerSecond = 10000000;
    static constexpr std::int64_t kMaxTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999

    std::int64_t mTime = 0;
    std::int64_t mForceOffset = 0;

    TimeEx() = default;
    TimeEx(std::int64_t time, std::int64_t forceOffset) : mTime(time), mForceOffset(forceOffset) {}

    // floor((ticks - epoch) / 1 s + offset seconds), the fraction of a second included: whole
    // seconds and fractions are added apart, so the sum stays exact at any tick value.
    static std::int64_t TargetUnixTime(std::int64_t ticks, double localZoneOffsetSeconds) {
        std::int64_t d = ticks - kUnixEpochTicks;
        std::int64_t secs = d / kTicksPerSecond;
        std::int64_t rem = d % kTicksPerSecond;
        if (rem < 0) {
            --secs;
            rem += kTicksPerSecond;
        }
        const double offsetFloor = std::floor(localZoneOffsetSeconds);
        const double fraction =
            static_cast<double>(rem) / kTicksPerSecond + (localZoneOffsetSeconds - offsetFloor);
        return secs + static_cast<std::int64_t>(offsetFloor) + (fraction >= 1.0 ? 1 : 0);
    }

    static TimeEx CreateTimeExByTick(std::int64_t tick, double localZoneOffsetSeconds,
                                     std::int64_t forceOffsetSeconds) {
        return TimeEx(TargetUnixTime(tick, localZoneOffsetSeconds), forceOffsetSeconds);
    }

    std::int64_t GetDay() const { return mTime / 86400; }
    // The day number used by every day check: it changes at 23:59:59, one second before midnight.
    std::int64_t GetDayModified() const { return (mTime - mForceOffset + 1) / 86400; }
    bool SameDay(const TimeEx& other) const { return GetDayModified() == other.GetDayModified(); }
};
