#pragma once
// What the remote configuration knows about its fetches: the status of the last one, why it failed,
// when the last successful one ended and until when fetching is throttled. A plain value; any thread.
#include <chrono>
#include <string>

#include "platform/engine/TypeName.h"

namespace Firebase {

enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
// Invalid: the last fetch did not fail (or none has ended yet).
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

struct ConfigInfo {
    using TimePoint = std::chrono::system_clock::time_point;

    LastFetchStatus Status = LastFetchStatus::Failure;  // of the last fetch; Failure before any has ended
    FetchFailureReason FailureReason = FetchFailureReason::Invalid;
    TimePoint FetchTime{};         // end of the last successful fetch; the epoch when none
    TimePoint ThrottledEndTime{};  // fetches before this time fail as throttled

    // "2024-05-01 13:45:07Z" (UTC, whole seconds).
    static std::string TimeText(TimePoint t);
};

}  // namespace Firebase

QOR_ENUM_NAMES(Firebase::LastFetchStatus, "LastFetchStatus", {Firebase::LastFetchStatus::Success, "Success"},
               {Firebase::LastFetchStatus::Failure, "Failure"},
               {Firebase::LastFetchStatus::Pending, "Pending"})
QOR_ENUM_NAMES(Firebase::FetchFailureReason, "FetchFailureReason",
               {Firebase::FetchFailureReason::Invalid, "Invalid"},
               {Firebase::FetchFailureReason::Throttled, "Throttled"},
               {Firebase::FetchFailureReason::Error, "Error"})
