/*
 * Formats a time point as UTC text through gmtime_r, which fills a local struct and shares no
 * static buffer.
 */
#include "platform/firebase/ConfigInfo.h"

#include <ctime>

namespace Firebase {

std::string ConfigInfo::TimeText(TimePoint t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%SZ", &tm);
    return buf;
}

}  // namespace Firebase
