#include "libbase/CoroutineData.h"

#include <charconv>
#include <system_error>

namespace Qor::Utils {
namespace {
// A float delay as the decimal it was written as (0.1f waits 0.1 s, not 0.100000001 s).
double AsWritten(float seconds) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    double d = seconds;
    if (res.ec == std::errc()) std::from_chars(buf, res.ptr, d);
    return d;
}
}  // namespace

Engine::Routine CoroutineData::DelayCall(float delay, std::function<void()> callback) {
    co_await Engine::WaitSeconds(AsWritten(delay));
    if (callback) callback();
}

}  // namespace Qor::Utils
