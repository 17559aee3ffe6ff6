/*
 * Moves floats over time: To puts a tween's state in the registry, and Advance, run as a frame
 * hook, passes each interpolated value to the setter until the duration is over. Ending a tween
 * only sets its done flag. Advance erases flagged tweens after its loop, so code that walks the
 * list has to test the flag itself.
 */
#include "platform/ui/Tweens.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"
#include "platform/ui/Slider.h"

namespace Engine::UI {

struct TweenState {
    const void* target = nullptr;
    LifetimeGuard guard;
    std::function<void(float)> set;
    std::function<void()> onComplete;
    float from = 0, to = 0;
    double start = 0, duration = 0;
    Ease ease = Easing::kDefault;
    bool snapping = false;
    bool done = false;

    // From 0 to 10 with an eased progress of 0.37 this gives 3.7, or 4 when snapping.
    float ValueAt(float progress) const {
        float v = from + (to - from) * Easing::Evaluate(ease, progress);
        return snapping ? std::round(v) : v;
    }
};

namespace {

struct Registry {
    long long generation = -1;
    std::vector<std::shared_ptr<TweenState>> tweens;
};

void Advance();

// All access to the list goes through here, so that the first use in a new Runtime generation
// drops the old tweens and hooks Advance exactly once.
Registry& Current() {
    static auto* r = new Registry();
    if (long long g = Runtime::Get().generation(); r->generation != g) {
        // The reset dropped the previous hook along with everything else.
        r->generation = g;
        r->tweens.clear();
        Runtime::Get().AddFrameHook(&Advance);
    }
    return *r;
}

// Runs fn; an exception is logged and ends the tween.
template <class Fn>
bool Guarded(TweenState& t, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    t.done = true;
    return false;
}

void Finish(TweenState& t) {
    // Set before the callback runs, so that the callback sees this tween as over and a Kill from
    // inside it does nothing.
    t.done = true;
    if (t.onComplete && t.guard.alive()) {
        auto fn = std::move(t.onComplete);
        Guarded(t, fn);
    }
}

void Advance() {
    auto& reg = Current();
    auto snapshot = reg.tweens;  // callbacks may start or kill tweens
    double now = Time::time();
    for (auto& t : snapshot) {
        // A callback earlier in this loop may have killed or replaced this tween, which the
        // snapshot still holds.
        if (t->done) continue;
        if (!t->guard.alive()) {
            t->done = true;
            continue;
        }
        double elapsed = now - t->start;
        // Sums of frame times fall a hair short of the decimal they add up to.
        float progress = t->duration <= 0 || elapsed + 1e-9 >= t->duration
                             ? 1.0f
                             : static_cast<float>(elapsed / t->duration);
        if (!Guarded(*t, [&] { t->set(t->ValueAt(progress)); })) continue;
        // The setter itself may have killed or replaced the tween, and then the completion
        // callback must not run.
        if (progress >= 1 && !t->done) Finish(*t);
    }
    std::erase_if(reg.tweens, [](auto& t) { return t->done; });
}

}  // namespace

bool Tween::IsActive() const {
    auto s = s_.lock();
    return s && !s->done && s->guard.alive();
}

void Tween::Kill(bool complete) {
    auto s = s_.lock();
    if (!s || s->done) return;
    if (complete && s->guard.alive()) {
        if (!Guarded(*s, [&] { s->set(s->ValueAt(1)); })) return;
        Finish(*s);
    }
    s->done = true;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto s = s_.lock()) s->ease = ease;
    return *this;
}

Tween& Tween::SetSnapping(bool on) {
    if (auto s = s_.lock()) s->snapping = on;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (auto s = s_.lock()) s->onComplete = std::move(fn);
    return *this;
}

Tween Tweens::To(const void* target, LifetimeGuard guard, const std::function<float()>& get,
                 std::function<void(float)> set, float to, double duration) {
    auto& reg = Current();
    for (auto& t : reg.tweens)
        if (t->target == target) t->done = true;  // replaced: stops where it is
    auto s = std::make_shared<TweenState>();
    s->target = target;
    s->guard = std::move(guard);
    s->set = std::move(set);
    // Read after the old tween is flagged, so a replacement starts from wherever that one left the
    // value.
    s->from = get();
    s->to = to;
    s->start = Time::time();
    s->duration = duration;
    reg.tweens.push_back(s);
    return Tween(s);
}

Tween Tweens::SliderValue(Slider* slider, float to, double duration, bool snapping) {
    if (!slider) return Tween();
    // The lambdas hold a bare pointer; the guard, tested before each later setter call, keeps them
    // from using a destroyed slider.
    Slider* s = slider;
    return To(
               slider, slider->lifetimeGuard(), [s] { return s->value(); }, [s](float v) { s->setValue(v); },
               to, duration)
        .SetSnapping(snapping);
}

bool Tweens::Kill(const void* target, bool complete) {
    // Completion callbacks may start tweens and so grow the live list, which would invalidate a
    // loop over it.
    auto snapshot = Current().tweens;
    bool any = false;
    for (auto& t : snapshot)
        if (t->target == target && !t->done) {
            Tween(t).Kill(complete);
            any = true;
        }
    return any;
}

bool Tweens::IsTweening(const void* target) {
    for (auto& t : Current().tweens)
        if (t->target == target && !t->done && t->guard.alive()) return true;
    return false;
}

std::size_t Tweens::ActiveCount() {
    std::size_t n = 0;
    for (auto& t : Current().tweens)
        if (!t->done && t->guard.alive()) n++;
    return n;
}

}  // namespace Engine::UI
