/*
 * Turns the scaler's settings and the current screen size into one positive factor, computed
 * afresh on each call.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"

namespace Engine::UI {

float CanvasScaler::ComputeScaleFactor() const {
    float f = scaleFactor;
    if (scaleMode == ScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 &&
        referenceResolution.y > 0) {
        double logW = std::log2(Screen::width() / static_cast<double>(referenceResolution.x));
        double logH = std::log2(Screen::height() / static_cast<double>(referenceResolution.y));
        double match = std::clamp(static_cast<double>(matchWidthOrHeight), 0.0, 1.0);
        // Blending logs blends ratios: a 1600x600 screen against 800x600 has logs 1 and 0, so a
        // match of 0.5 gives 2^0.5, about 1.41.
        f = static_cast<float>(std::exp2(logW + (logH - logW) * match));
    }
    // Zero, negative and NaN factors become 1, so callers can divide by the result.
    return f > 0 ? f : 1;
}

}  // namespace Engine::UI
