#pragma once
// Game time as the frame loop keeps it. Read anywhere on the main thread; timeScale and
// fixedDeltaTime may be set by the game.
namespace Engine {

class Time {
  public:
    // Scaled game time at the start of this frame (inside a fixed step: the fixed-step time).
    static double time();
    static double deltaTime();
    static double clampedRealTime();
    static double realDeltaTime();
    static double realTime();
    static double fixedTime();
    static double fixedDeltaTime();
    static void setFixedDeltaTime(double s);
    static double timeScale();
    static void setTimeScale(double s);
    static long long frameCount();
    // The longest real-time frame allowed into scaled time (larger frames are clamped).
    static double maximumDeltaTime();
};

}  // namespace Engine
