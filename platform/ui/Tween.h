#pragma once
// A handle to one value tween (see Tweens). Copies refer to the same tween; a handle outliving its
// tween reads as inactive and its setters do nothing. Main thread.
#include <functional>
#include <memory>

#include "platform/ui/Easing.h"

namespace Engine::UI {

struct TweenState;

class Tween {
  public:
    Tween() = default;
    explicit Tween(std::weak_ptr<TweenState> s) : s_(std::move(s)) {}

    // Running: neither complete, nor killed, nor replaced, nor its target gone.
    bool IsActive() const;
    // Stops it where it is; with complete, first sets the end value and runs the completion callback.
    void Kill(bool complete = false);
    Tween& SetEase(Ease ease);
    // Round values to whole numbers.
    Tween& SetSnapping(bool on);
    // Runs once when the tween reaches its end (not when killed, replaced or its target dies).
    Tween& OnComplete(std::function<void()> fn);

  private:
    std::weak_ptr<TweenState> s_;
};

}  // namespace Engine::UI
