#pragma once
// What both kinds of text label have: the text (UTF-8), font size in canvas units, colour (from
// Graphic), alignment in the rectangle and whether long lines wrap. Code that only sets texts
// works with either kind through this base. Main thread.
#include <string>

#include "platform/ui/Graphic.h"

namespace Engine::UI {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class TextLabel : public Graphic {
  public:
    std::string text;
    float fontSize = 24;
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrapping = true;
};

}  // namespace Engine::UI
