#include "platform/assets/RetryPolicy.h"

#include <algorithm>

namespace Assets {

RetryPolicy::RetryPolicy() : RetryPolicy(Settings{}) {}

RetryPolicy::RetryPolicy(Settings settings, std::optional<uint64_t> seed) : settings_(settings) {
    settings_.firstDelay = std::max(settings_.firstDelay, Duration(0));
    settings_.cap = std::max(settings_.cap, settings_.firstDelay);
    settings_.retryAfterCap = std::max(settings_.retryAfterCap, Duration(0));
    if (seed) {
        random_.seed(*seed);
    } else {
        std::random_device device;
        random_.seed((static_cast<uint64_t>(device()) << 32) ^ device());
    }
}

RetryPolicy::Duration RetryPolicy::Ceiling(int failedTries) const {
    // Doubling from the first delay; the shift stops well before it could overflow.
    int doublings = std::clamp(failedTries - 1, 0, 30);
    auto ceiling = settings_.firstDelay.count() << doublings;
    if (doublings >= 30 || ceiling > settings_.cap.count()) return settings_.cap;
    return Duration(ceiling);
}

RetryPolicy::Duration RetryPolicy::MaxWait() const {
    return std::max(settings_.cap, settings_.retryAfterCap + settings_.firstDelay);
}

RetryPolicy::Duration RetryPolicy::Uniform(Duration upTo) {
    if (upTo.count() <= 0) return Duration(0);
    std::uniform_int_distribution<Duration::rep> pick(0, upTo.count());
    return Duration(pick(random_));
}

RetryPolicy::Duration RetryPolicy::Delay(int failedTries, std::optional<Duration> retryAfter) {
    if (retryAfter && retryAfter->count() > 0) {
        // What the server asked, then a spread so that the devices it told the same thing do not
        // all come back in the same second.
        Duration asked = std::min(*retryAfter, settings_.retryAfterCap);
        return asked + Uniform(settings_.firstDelay);
    }
    return Uniform(Ceiling(failedTries));
}

}  // namespace Assets
