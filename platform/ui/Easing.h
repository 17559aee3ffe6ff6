#pragma once
// Easing curves of value tweens: progress 0..1 in, eased progress out (0 at 0, 1 at 1).
namespace Engine::UI {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine
};

class Easing {
  public:
    // The default of value tweens.
    static constexpr Ease kDefault = Ease::OutQuad;
    // t is clamped to 0..1.
    static float Evaluate(Ease ease, float t);
};

}  // namespace Engine::UI
