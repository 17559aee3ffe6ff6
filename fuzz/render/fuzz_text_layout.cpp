// Text layout with the real fonts on any bytes: the first byte picks the pixel size, the second the
// line width, the third whether lines wrap; the rest is the text (any bytes, not only UTF-8). A
// wrapped line is never wider than the width unless it holds a single character, the block's height
// is its lines', and decoding what was encoded gives the same characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/engine/Utf8.h"
#include "platform/render/FontChain.h"
#include "platform/render/TextLayout.h"

using Engine::Render::FontChain;
using Engine::Render::TextLayout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FontChain fonts;
    if (size < 3) return 0;
    const int px = 4 + data[0] % 60;
    const int width = 1 + data[1] * 4;
    const bool wrapping = data[2] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    const std::u32string chars = Engine::Utf8::Decode(text);
    if (Engine::Utf8::Decode(Engine::Utf8::Encode(chars)) != chars) std::abort();

    auto block = TextLayout::Lay(fonts, px, text, width, wrapping);
    if (block.height != static_cast<int>(block.lines.size()) * block.metrics.lineSkip) std::abort();
    if (!wrapping) return 0;
    for (const auto& line : block.lines) {
        std::string s;
        for (const auto& r : line.runs) s += r.text;
        const std::u32string u = Engine::Utf8::Decode(s);
        if (line.width > width && u.size() > 1) std::abort();
        if (line.width > block.width) std::abort();
    }
    return 0;
}
