#pragma once
// A text label's text laid out as it is drawn: at the label's font size in screen pixels (its canvas
// units times every scale above it), in its rectangle's width when it wraps. The renderer draws
// this, and fit checks ask it whether the text overflows, so both see the same lines. Main thread
// (it reads the label's node); the font chain must outlive the call.
#include <array>
#include <string>

#include "platform/render/FontChain.h"
#include "platform/render/TextLayout.h"
#include "platform/ui/Vector2.h"

namespace Engine::UI {
class TextLabel;
}

namespace Engine::Render {

struct LabelText {
    TextBlock block;
    float width = 0, height = 0;  // the label's rectangle on the screen, pixels
    UI::Vector2 centre;           // its centre, screen point (origin at the bottom-left)

    // A label with an empty rectangle has nothing laid out (block empty).
    static LabelText Lay(FontChain& fonts, const UI::TextLabel& label,
                         const std::array<UI::Vector2, 4>& screenCorners);
    // The label's own screen corners.
    static LabelText Lay(FontChain& fonts, const UI::TextLabel& label);

    // Why the text does not fit its rectangle: wider or taller than it, a word cut to wrap, or
    // characters no font has; empty when it fits.
    std::string Overflow() const;
};

}  // namespace Engine::Render
