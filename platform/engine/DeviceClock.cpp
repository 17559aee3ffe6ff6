#include "platform/engine/DeviceClock.h"

#include <mutex>
#include <utility>

namespace Engine {
namespace {

std::mutex& SourceMutex() {
    static auto* m = new std::mutex();
    return *m;
}

// Never destroyed: a thread may still ask for the time while the process ends.
DeviceClock::Source& CurrentSource() {
    static auto* s = new DeviceClock::Source();
    return *s;
}

}  // namespace

void DeviceClock::SetSource(Source source) {
    std::lock_guard lock(SourceMutex());
    CurrentSource() = std::move(source);
}

std::chrono::system_clock::time_point DeviceClock::Now() {
    Source source;
    {
        std::lock_guard lock(SourceMutex());
        source = CurrentSource();
    }
    return source ? source() : std::chrono::system_clock::now();
}

std::int64_t DeviceClock::UnixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(Now().time_since_epoch()).count();
}

}  // namespace Engine
