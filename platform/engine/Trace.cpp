/*
 * Writes trace lines to one process-wide stream, which is null while the trace is closed. One
 * mutex guards the pointer and each whole write, so lines from different threads do not mix.
 */
#include "platform/engine/Trace.h"

#include <cmath>
#include <fstream>
#include <mutex>

#include "platform/engine/Runtime.h"

namespace Engine {
namespace {
std::mutex gMutex;
std::ofstream* gOut = nullptr;
}  // namespace

bool Trace::Open(const std::string& path) {
    std::lock_guard lock(gMutex);
    // Deleting the stream closes the earlier trace, even if the new open then fails.
    delete gOut;
    gOut = new std::ofstream(path, std::ios::out | std::ios::trunc);
    if (!*gOut) {
        delete gOut;
        gOut = nullptr;
        return false;
    }
    return true;
}

void Trace::Close() {
    std::lock_guard lock(gMutex);
    delete gOut;
    gOut = nullptr;
}

bool Trace::isOpen() {
    std::lock_guard lock(gMutex);
    return gOut != nullptr;
}

void Trace::Write(const std::string& kind, nlohmann::ordered_json fields) {
    std::lock_guard lock(gMutex);
    if (!gOut) return;
    // Any thread: the frame loop's published stamp, never its live time state.
    auto t = Runtime::Get().frameStamp();
    nlohmann::ordered_json line;
    line["frame"] = t.frame;
    // Rounds to milliseconds: 1.23456 becomes 1.235.
    line["time"] = std::round(t.time * 1000) / 1000;
    line["kind"] = kind;
    // A field named frame, time or kind replaces the value set above.
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) line[k] = v;
    *gOut << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    gOut->flush();
}

}  // namespace Engine
