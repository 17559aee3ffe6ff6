#pragma once
// A slider: a value kept within minValue..maxValue (whole numbers if asked), a listener event
// for changes, and an optional fill node whose right anchor follows the value (a bar filling
// from the left). A press sets the value from where along the slider it lands. Tweens of the
// value hold the slider's lifetime guard and stop when it is destroyed. Main thread.
#include "platform/engine/Lifetime.h"
#include "platform/engine/Object.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UIEvent.h"

namespace Engine::UI {

class Slider : public Selectable {
  public:
    UIEvent<float> onValueChanged;
    Ref<RectTransform> fillRect;

    float value() const { return value_; }
    // Clamps v into the range (rounded if wholeNumbers); runs onValueChanged if it changed.
    void setValue(float v);
    void SetValueWithoutNotify(float v);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    // Changing the range clamps the value into it.
    void setMinValue(float v);
    void setMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void setWholeNumbers(bool on);
    // The value as a fraction 0..1 of the range (0 for an empty range).
    float normalizedValue() const;

    LifetimeGuard lifetimeGuard() const { return lifetime_.guard(); }

    void OnPress(Vector2 screenPoint) override;
    void OnDestroy() override { lifetime_.End(); }

  private:
    float Clamp(float v) const;
    void Apply(float v, bool notify);
    void UpdateFill();

    float value_ = 0, min_ = 0, max_ = 1;
    bool whole_ = false;
    Lifetime lifetime_;
};

}  // namespace Engine::UI
