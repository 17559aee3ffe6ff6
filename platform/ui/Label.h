#pragma once
// The plain text label: text, size, colour, alignment and wrapping, drawn with the default font.
#include "platform/ui/TextLabel.h"

namespace Engine::UI {

class Label : public TextLabel {};

}  // namespace Engine::UI
