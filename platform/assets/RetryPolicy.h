#pragma once
// How long a failed transfer of the asset layer (and the launch's app-update check) waits before its
// next try. Devices that failed
// together must not come back together: the wait grows with each failed try up to a cap and is
// drawn at random below that ceiling (full jitter), and when the server says how long to stay away
// (Retry-After on a 503 or 429) the device waits that long, bounded, plus a little spread. The
// number of tries is not decided here; only their timing.
//
// A policy owns its random source; one thread at a time (the network thread owns the worker's).
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace Assets {

class RetryPolicy {
  public:
    using Duration = std::chrono::milliseconds;
    struct Settings {
        // The ceiling of the first wait; each further failed try doubles it, up to `cap`.
        Duration firstDelay{1000};
        Duration cap{10000};
        // The most a server's Retry-After is obeyed for: a device never waits longer than this plus
        // firstDelay, whatever the server asks.
        Duration retryAfterCap{30000};
    };

    // A random seed when none is given; tests pass one to get the same waits every run.
    RetryPolicy();
    explicit RetryPolicy(Settings settings, std::optional<uint64_t> seed = {});

    // The wait after `failedTries` (1 for the first failure) failed tries of one file or request.
    // retryAfter is what the server asked for, when it asked (see HonoursRetryAfter).
    Duration Delay(int failedTries, std::optional<Duration> retryAfter = {});

    // The ceiling the jittered wait after `failedTries` failures is drawn below.
    Duration Ceiling(int failedTries) const;
    // The longest wait Delay can return.
    Duration MaxWait() const;
    // Whether an answer of this HTTP status carries a Retry-After worth obeying.
    static bool HonoursRetryAfter(long httpStatus) { return httpStatus == 503 || httpStatus == 429; }

    const Settings& settings() const { return settings_; }

  private:
    Duration Uniform(Duration upTo);
    Settings settings_;
    std::mt19937_64 random_;
};

}  // namespace Assets
