#pragma once
// Lines of a label's text as they are drawn: the text broken into lines that fit a width (when the
// label wraps: at spaces, and between any two characters of Chinese, Japanese and Korean, never
// before closing punctuation), each line cut into runs of one font of the chain. Sizes are pixels.
// The same layout draws a label and measures whether a text fits it, so what a fit check passes is
// what a player sees. Uses the chain's fonts (main thread).
#include <string>
#include <vector>

#include "platform/render/FontChain.h"

namespace Engine::Render {

struct TextRun {
    std::string text;  // UTF-8
    int font = 0;      // index in the chain
    int x = 0;         // left edge from the line's start
    int width = 0;
};

struct TextLine {
    std::vector<TextRun> runs;
    int width = 0;  // without trailing spaces
};

struct TextBlock {
    std::vector<TextLine> lines;
    int pixelSize = 0;
    FontChain::Metrics metrics;
    int width = 0;   // the widest line
    int height = 0;  // lines times the line height
    // Characters no font of the chain has; they are drawn with the first font (a missing-glyph box).
    std::vector<char32_t> missing;
    // A word longer than the width had to be cut inside (wrapping) to fit.
    bool cutWord = false;
};

class TextLayout {
  public:
    // maxWidth <= 0 or wrapping false: lines break only at line feeds.
    static TextBlock Lay(FontChain& fonts, int pixelSize, const std::string& utf8, int maxWidth,
                         bool wrapping);
    // Whether a line may break before or after the character on its own (ideographs, kana, hangul).
    static bool BreaksAround(char32_t c);
    // Whether a line must not start with the character (closing punctuation, small kana marks).
    static bool ClosesLine(char32_t c);
};

}  // namespace Engine::Render
