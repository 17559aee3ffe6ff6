#pragma once
// Sources of real time for the frame loop: the wall clock for the running game, and a manual
// clock that tests advance frame by frame without sleeping.
#include <atomic>
#include <chrono>

namespace Engine {

class IClock {
  public:
    virtual ~IClock() = default;
    // Seconds of real time since the clock started.
    virtual double Now() = 0;
    // Waits until Now() reaches t (the wall clock sleeps; the manual clock jumps).
    virtual void SleepUntil(double t) = 0;
};

class WallClock : public IClock {
  public:
    WallClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() override;
    void SleepUntil(double t) override;

  private:
    std::chrono::steady_clock::time_point start_;
};

// Advanced by one thread; Now may be read from others (the asset layer's network thread).
class ManualClock : public IClock {
  public:
    double Now() override { return now_.load(std::memory_order_acquire); }
    void SleepUntil(double t) override {
        if (t > Now()) now_.store(t, std::memory_order_release);
    }
    void Advance(double s) { now_.store(Now() + s, std::memory_order_release); }

  private:
    std::atomic<double> now_{0};
};

}  // namespace Engine
