/*
 * Reads and sets the time state held by the Runtime; nothing is stored here. time and deltaTime
 * switch to the fixed-step values while a fixed step runs, so the same game code works in both
 * loops.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Runtime.h"

namespace Engine {
namespace {
Runtime::TimeState& T() {
    return Runtime::Get().time();
}
}  // namespace

double Time::time() {
    return T().inFixedStep ? T().fixedTime : T().time;
}
double Time::deltaTime() {
    return T().inFixedStep ? T().fixedDeltaTime : T().deltaTime;
}
double Time::clampedRealTime() {
    return T().clampedRealTime;
}
double Time::realDeltaTime() {
    return T().realDeltaTime;
}
double Time::realTime() {
    return T().realtime;
}
double Time::fixedTime() {
    return T().fixedTime;
}
double Time::fixedDeltaTime() {
    return T().fixedDeltaTime;
}
void Time::setFixedDeltaTime(double s) {
    // Zero or a negative step is ignored and the old one stays.
    if (s > 0) T().fixedDeltaTime = s;
}
double Time::timeScale() {
    return T().timeScale;
}
void Time::setTimeScale(double s) {
    // A scale of -1 becomes 0.
    T().timeScale = s < 0 ? 0 : s;
}
long long Time::frameCount() {
    return T().frameCount;
}
double Time::maximumDeltaTime() {
    return T().maximumDeltaTime;
}

}  // namespace Engine
