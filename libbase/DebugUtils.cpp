/*
 * Holds the logging front end's process-wide state, relays engine log messages and wraps text in
 * colour tags. The relay reads the stored callback at each message, so a later Init replaces the
 * receiver for the handler already subscribed.
 */
#include "libbase/DebugUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Qor::Utils {

DebugUtils::DebugLogLevel DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Info;
DebugUtils::ErrorEvent DebugUtils::ErrorEventCallback;
const std::string DebugUtils::logTemplate = "<color=#{1}>{0}</color>";
DebugUtils::LogMessageReceived DebugUtils::sLogMessageReceivedCallback;

void DebugUtils::Init(ErrorEvent errEventCallback, LogMessageReceived logMessageReceivedCallback,
                      bool UseLumoLogHandler) {
    ErrorEventCallback = std::move(errEventCallback);
    sLogMessageReceivedCallback = std::move(logMessageReceivedCallback);
    // Subscribed last, so the callback is already stored when the first message arrives.
    if (UseLumoLogHandler) Engine::Log::messageReceived().Add(&DebugUtils::LumoLogHandler);
}

std::string DebugUtils::FuncName(const char* caller) {
    return (caller && *caller) ? std::string(caller) : std::string("null");
}

void DebugUtils::LumoLogHandler(const std::string& condition, const std::string& stackTrace,
                                Engine::LogType type) {
    if (sLogMessageReceivedCallback) sLogMessageReceivedCallback(condition, stackTrace, type);
}

std::string DebugUtils::Colored(const std::string& text, const Engine::Color& color) {
    auto channel = [](float v) {
        float c = std::clamp(v, 0.0f, 1.0f);
        // Clamping keeps each channel to two hex digits: 0.5 gives 127.5, rounded to 128, written
        // 80. Six digits and the terminator fit the buffer.
        return static_cast<int>(std::lround(c * 255.0f));
    };
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", channel(color.r), channel(color.g), channel(color.b));
    return DebugFormat::Format(logTemplate, {text, std::string(hex)});
}

}  // namespace Qor::Utils
