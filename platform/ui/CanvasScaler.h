#pragma once
// Sets the scale factor of the canvas on the same scene object: a constant factor, or a factor
// that fits a reference resolution to the screen, matching its width (0), its height (1) or a
// blend of both in between (on a log scale, so that 0.5 gives the geometric mean). Main thread.
#include "platform/engine/Component.h"
#include "platform/ui/Vector2.h"

namespace Engine::UI {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class CanvasScaler : public Component {
  public:
    ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;  // the factor in ConstantPixelSize mode
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;

    // The factor for the current screen size (always above zero).
    float ComputeScaleFactor() const;
};

}  // namespace Engine::UI
