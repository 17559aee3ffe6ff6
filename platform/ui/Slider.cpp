/*
 * Every change of the value, whether from a setter, a new range or a press, goes through Apply,
 * which clamps and stores it, moves the fill and only then tells listeners.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {

float Slider::Clamp(float v) const {
    // NaN would pass through std::clamp, since comparisons with it are false, so it becomes the
    // minimum first.
    if (std::isnan(v)) v = min_;
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    return whole_ ? std::round(v) : v;
}

void Slider::Apply(float v, bool notify) {
    float c = Clamp(v);
    bool changed = c != value_;
    value_ = c;
    UpdateFill();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::setValue(float v) {
    Apply(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Apply(v, false);
}

void Slider::setMinValue(float v) {
    min_ = v;
    Apply(value_, true);
}

void Slider::setMaxValue(float v) {
    max_ = v;
    Apply(value_, true);
}

void Slider::setWholeNumbers(bool on) {
    whole_ = on;
    Apply(value_, true);
}

float Slider::normalizedValue() const {
    if (max_ == min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::UpdateFill() {
    if (auto* fill = fillRect.get()) {
        fill->anchorMin.x = 0;
        fill->anchorMax.x = normalizedValue();
    }
}

void Slider::OnPress(Vector2 p) {
    if (!IsInteractable()) return;
    auto* rt = RectTransform::Of(sceneObject());
    if (!rt) return;
    // Where the press falls along the bottom edge, from its left to its right end.
    auto c = rt->GetScreenCorners();
    Vector2 along = c[3] - c[0];
    float len2 = Vector2::Dot(along, along);
    if (len2 <= 0) return;
    // Projects the press onto the edge: 50 pixels along a 200 pixel edge gives 0.25, which in a
    // range of 0..10 sets 2.5.
    float t = std::clamp(Vector2::Dot(p - c[0], along) / len2, 0.0f, 1.0f);
    setValue(min_ + (max_ - min_) * t);
}

}  // namespace Engine::UI
