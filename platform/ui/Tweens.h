#pragma once
// The value-tween facility. A tween moves a float from its value when the tween is made to a target
// over a duration in scaled game time, with an easing (ease-out quadratic unless set), and is
// advanced by the frame loop (a frame hook, after the routines), so a tween made before a frame has
// that frame's time in it. A tween has a target (any address that names what it drives; a slider for
// SliderValue): a new tween on the same target replaces the old one, which stops where it is. A tween
// holds its target's lifetime guard and ends, without touching it, once the target is gone. An
// exception from a setter or a completion callback is logged and ends that tween only. A Runtime
// reset ends every tween. Main thread.
#include <functional>

#include "platform/engine/Lifetime.h"
#include "platform/ui/Tween.h"

namespace Engine::UI {

class Slider;

class Tweens {
  public:
    // REQUIRES: get and set stay callable while guard is alive.
    static Tween To(const void* target, LifetimeGuard guard, const std::function<float()>& get,
                    std::function<void(float)> set, float to, double duration);
    // Tweens the slider's value (through setValue, so its range applies and listeners hear it).
    static Tween SliderValue(Slider* slider, float to, double duration, bool snapping = false);
    // Kills the tween of that target, if any; returns whether there was one.
    static bool Kill(const void* target, bool complete = false);
    static bool IsTweening(const void* target);
    static std::size_t ActiveCount();
};

}  // namespace Engine::UI
