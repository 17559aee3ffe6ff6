#pragma once
// Turns an interface element into the frame the platform delegates place banner and native ads
// by (the SDK helper's banner and the game's native frames, one rule for both): its top-left corner and its
// bottom-right corner through the element's local-to-world matrix, seen through the world camera of the first
// canvas found on the element's root object or below it (no canvas, or a canvas without a camera: world x and
// y are screen pixels), and that canvas's scale factor (1 without a canvas). A null element gives no frame.
// Main thread.
#include <optional>

#include "PierCommerceOverSea/AdViewRect.h"
#include "platform/ui/RectTransform.h"

namespace Pier {

class AdViewGeometry {
  public:
    static std::optional<AdViewRect> Of(const Engine::UI::RectTransform* rect);
};

}  // namespace Pier
