/*
 * Lays text out in two passes: first it decides which code points go on which line, then it builds
 * the font runs of those lines. Lay splits at line feeds and, when wrapping, passes each paragraph
 * to WrapParagraph, which fills lines greedily with the pieces between Tokens' break positions.
 * Build does the measuring in both passes, so the width a line was accepted with is the width it
 * gets in the block.
 */
#include "platform/render/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "platform/engine/Utf8.h"

namespace Engine::Render {

namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// A line of code points in runs of one font each, measured.
TextLine Build(FontChain& fonts, int px, const std::u32string& line, std::vector<char32_t>& missing) {
    TextLine out;
    // End of the text without its trailing spaces. For "ab  " it is 2: the run keeps all four
    // characters, but the line's width is that of "ab".
    size_t end = line.size();
    while (end > 0 && IsSpace(line[end - 1])) --end;
    int x = 0;
    size_t i = 0;
    while (i < line.size()) {
        int font = fonts.FontFor(line[i]);
        if (font < 0) {
            // Each missing character is listed once, however often it occurs.
            if (std::find(missing.begin(), missing.end(), line[i]) == missing.end())
                missing.push_back(line[i]);
            font = 0;
        }
        size_t j = i + 1;
        // Spaces join the run they are in, whatever font has them.
        while (j < line.size()) {
            // A character without a font gives -1 here and ends the run, so the outer loop meets
            // it as a run's first character and records it.
            int f = IsSpace(line[j]) ? font : fonts.FontFor(line[j]);
            if (f != font) break;
            ++j;
        }
        TextRun run;
        run.text = Utf8::Encode(line.substr(i, j - i));
        run.font = font;
        run.x = x;
        int w = 0, h = 0;
        TTF_SizeUTF8(fonts.SetUp(static_cast<size_t>(font), px), run.text.c_str(), &w, &h);
        run.width = w;
        x += w;
        if (j <= end) {
            out.width = x;
        } else if (i < end) {  // the run ends in trailing spaces: measure without them
            std::string kept = Utf8::Encode(line.substr(i, end - i));
            TTF_SizeUTF8(fonts.SetUp(static_cast<size_t>(font), px), kept.c_str(), &w, &h);
            out.width = run.x + w;
        }
        out.runs.push_back(std::move(run));
        i = j;
    }
    return out;
}

// Trailing spaces don't count, so "word " fits wherever "word" does. Missing characters are
// dropped here; Lay collects them from the final lines.
int Width(FontChain& fonts, int px, const std::u32string& text) {
    std::vector<char32_t> ignored;
    return Build(fonts, px, text, ignored).width;
}

// Break opportunities: positions where a new line may start.
std::vector<size_t> Tokens(const std::u32string& p) {
    // The first and last entries bound the text, so neighbouring entries delimit one piece: "Hi
    // you" gives 0, 3, 6, that is "Hi " and "you". An empty paragraph gives 0, 0, one empty piece.
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < p.size(); ++i) {
        char32_t prev = p[i - 1], c = p[i];
        // Tested first, so closing marks and spaces stay with the character before them even where
        // a break would otherwise be allowed.
        if (TextLayout::ClosesLine(c) || IsSpace(c)) continue;
        if (IsSpace(prev) || TextLayout::BreaksAround(c) || TextLayout::BreaksAround(prev))
            starts.push_back(i);
    }
    starts.push_back(p.size());
    return starts;
}

void WrapParagraph(FontChain& fonts, int px, const std::u32string& p, int maxWidth,
                   std::vector<std::u32string>& lines, bool& cutWord) {
    std::vector<size_t> cuts = Tokens(p);
    std::u32string line;
    // With 10-pixel characters and a limit of 50, "aaa bbb" measures 70, so "aaa " becomes a line
    // and "bbb" starts the next.
    for (size_t t = 0; t + 1 < cuts.size(); ++t) {
        std::u32string token = p.substr(cuts[t], cuts[t + 1] - cuts[t]);
        std::u32string tried = line + token;
        if (Width(fonts, px, tried) <= maxWidth) {
            line = std::move(tried);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
            size_t lead = 0;
            while (lead < token.size() && IsSpace(token[lead])) ++lead;
            token.erase(0, lead);
        }
        // A token wider than a whole line is cut where it must be.
        while (!token.empty() && Width(fonts, px, token) > maxWidth) {
            // At least one character is taken, even if it is wider than the limit; otherwise the
            // loop would never end. Twelve 10-pixel characters at a limit of 50 give pieces of 5
            // and 5, and the last 2 start the next line.
            size_t n = 1;
            while (n < token.size() && Width(fonts, px, token.substr(0, n + 1)) <= maxWidth) ++n;
            lines.push_back(token.substr(0, n));
            token.erase(0, n);
            cutWord = true;
        }
        line = std::move(token);
    }
    // Runs for an empty paragraph too, which keeps blank lines in the block.
    lines.push_back(line);
}

}  // namespace

bool TextLayout::BreaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

bool TextLayout::ClosesLine(char32_t c) {
    static const std::u32string kClosing =
        U"、。，．：；？！）」』】〉》〕］｝”’・ー…ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ,.:;?!)]}%";
    return kClosing.find(c) != std::u32string::npos;
}

TextBlock TextLayout::Lay(FontChain& fonts, int pixelSize, const std::string& utf8, int maxWidth,
                          bool wrapping) {
    TextBlock block;
    block.pixelSize = std::max(1, pixelSize);
    block.metrics = fonts.MetricsAt(block.pixelSize);
    std::u32string text = Utf8::Decode(utf8);
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find(U'\n', start);
        std::u32string p = text.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        // Drops the carriage return of a CR LF pair, so it is neither measured nor drawn.
        if (!p.empty() && p.back() == U'\r') p.pop_back();
        if (wrapping && maxWidth > 0)
            WrapParagraph(fonts, block.pixelSize, p, maxWidth, lines, block.cutWord);
        else
            lines.push_back(p);
        // Tested after the paragraph is added: empty text still gives one line, and "a\n" gives
        // two.
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    for (const auto& l : lines) {
        block.lines.push_back(Build(fonts, block.pixelSize, l, block.missing));
        block.width = std::max(block.width, block.lines.back().width);
    }
    block.height = static_cast<int>(block.lines.size()) * block.metrics.lineSkip;
    return block;
}

}  // namespace Engine::Render
