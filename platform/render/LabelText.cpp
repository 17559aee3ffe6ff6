/*
 * Turns a label's rectangle on the screen into a pixel font size and a width limit, then has
 * TextLayout lay the text out with them. The shorter Lay fetches the label's own corners and
 * passes them to the longer one. Overflow needs a finished Lay, since it compares the stored block
 * with the stored width and height.
 */
#include "platform/render/LabelText.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"

namespace Engine::Render {

namespace {
float Distance(UI::Vector2 a, UI::Vector2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
// Measured widths are whole pixels; a rectangle's width is not.
constexpr float kSlack = 0.5f;
}  // namespace

LabelText LabelText::Lay(FontChain& fonts, const UI::TextLabel& label) {
    return Lay(fonts, label, UI::RectTransform::Of(label.sceneObject())->GetScreenCorners());
}

LabelText LabelText::Lay(FontChain& fonts, const UI::TextLabel& label, const std::array<UI::Vector2, 4>& sc) {
    LabelText t;
    // Side lengths between corners, not differences of x and y, so a turned rectangle keeps its
    // true size.
    t.width = Distance(sc[3], sc[0]);
    t.height = Distance(sc[1], sc[0]);
    t.centre = {(sc[0].x + sc[1].x + sc[2].x + sc[3].x) / 4, (sc[0].y + sc[1].y + sc[2].y + sc[3].y) / 4};
    const UI::Rect r = UI::RectTransform::Of(label.sceneObject())->rect();
    // Also keeps the division below from meeting a zero height.
    if (r.height <= 0 || r.width <= 0 || t.width < 1 || t.height < 1) return t;
    const float scale = t.height / r.height;
    // A rectangle 50 units high that covers 100 pixels has scale 2, so font size 24 becomes 48.
    const int px = std::max(1, static_cast<int>(std::lround(label.fontSize * scale)));
    // With the slack, a width of 99.6 allows lines of 100 pixels, which Overflow accepts too.
    t.block = TextLayout::Lay(fonts, px, label.text, static_cast<int>(std::floor(t.width + kSlack)),
                              label.wrapping);
    return t;
}

std::string LabelText::Overflow() const {
    std::string why;
    auto add = [&](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
    char buf[160];
    if (static_cast<float>(block.width) > width + kSlack) {
        std::snprintf(buf, sizeof buf, "%d px wide in %.1f", block.width, static_cast<double>(width));
        add(buf);
    }
    if (static_cast<float>(block.height) > height + kSlack) {
        std::snprintf(buf, sizeof buf, "%zu lines, %d px tall in %.1f", block.lines.size(), block.height,
                      static_cast<double>(height));
        add(buf);
    }
    if (block.cutWord) add("a word is cut to wrap");
    if (!block.missing.empty()) {
        std::string cps;
        for (char32_t c : block.missing) {
            std::snprintf(buf, sizeof buf, " U+%04X", static_cast<unsigned>(c));
            cps += buf;
        }
        add("no glyph for" + cps);
    }
    return why;
}

}  // namespace Engine::Render
