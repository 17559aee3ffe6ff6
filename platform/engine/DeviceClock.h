#pragma once
// The device's calendar clock (UTC): the one seam for everything that reads the date or stamps a
// time, the game clock (TimeManager) and the commerce simulator's order, install and start-up
// times alike, so a test or a host that sets the device's date sets it for all of them.
//
// The source may be read from any thread (the simulator stamps orders on its own thread): it is
// copied under a lock and then called, so a source set by a test must itself be safe to call from
// another thread. SetSource: any thread; the previous source may still be running on another
// thread when it returns.
#include <chrono>
#include <cstdint>
#include <functional>

namespace Engine {

class DeviceClock {
  public:
    using Source = std::function<std::chrono::system_clock::time_point()>;
    // Replaces the source of "now"; empty restores the system clock.
    static void SetSource(Source source);
    static std::chrono::system_clock::time_point Now();
    // Milliseconds since 1970-01-01 00:00 UTC.
    static std::int64_t UnixMillis();
};

}  // namespace Engine
