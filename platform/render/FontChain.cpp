/*
 * Opens an ordered list of font files and hands out their handles at the size and outline asked
 * for. Since each file has one shared handle, callers pick a font with FontFor, then call SetUp
 * right before measuring or rendering. Answers for characters and line metrics are remembered for
 * the chain's life, which holds because the font list is fixed after construction.
 */
#include "platform/render/FontChain.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Engine::Render {

namespace {
// Any size will do to open a font; SetUp sets the one wanted.
constexpr int kOpenSize = 24;
}  // namespace

std::vector<std::string> FontChain::DefaultFiles() {
    static const char* const kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    };
    std::vector<std::string> files;
    for (const char* f : kCandidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(f, ec)) files.emplace_back(f);
    }
    return files;
}

FontChain::FontChain(std::vector<std::string> files) : files_(std::move(files)) {
    if (files_.empty())
        throw std::runtime_error(
            "no fonts to draw text with (install fonts-dejavu-core and fonts-wqy-zenhei)");
    if (TTF_Init() != 0) throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    for (const auto& file : files_) {
        TTF_Font* font = TTF_OpenFont(file.c_str(), kOpenSize);
        if (!font) {
            std::string why = TTF_GetError();
            for (auto& f : fonts_) TTF_CloseFont(f.font);
            TTF_Quit();
            throw std::runtime_error("cannot open the font " + file + ": " + why);
        }
        // The recorded size and outline must match the handle's real state, or SetUp would skip a
        // change that is needed.
        fonts_.push_back({font, kOpenSize, 0});
    }
}

FontChain::~FontChain() {
    for (auto& f : fonts_) TTF_CloseFont(f.font);
    TTF_Quit();
}

TTF_Font* FontChain::SetUp(size_t index, int pixelSize, int outline) {
    Face& face = fonts_.at(index);
    pixelSize = std::max(1, pixelSize);
    outline = std::max(0, outline);
    // A change of size or outline discards SDL_ttf's cached glyphs, so equal values are skipped.
    if (face.size != pixelSize) {
        TTF_SetFontSize(face.font, pixelSize);
        face.size = pixelSize;
    }
    if (face.outline != outline) {
        TTF_SetFontOutline(face.font, outline);
        face.outline = outline;
    }
    return face.font;
}

int FontChain::FontFor(char32_t c) {
    if (auto it = fontOf_.find(c); it != fontOf_.end()) return it->second;
    int found = -1;
    for (size_t i = 0; i < fonts_.size() && found < 0; ++i)
        if (TTF_GlyphIsProvided32(fonts_[i].font, static_cast<Uint32>(c))) found = static_cast<int>(i);
    // A miss is stored as -1 too, so an unknown character is searched for once.
    fontOf_[c] = found;
    return found;
}

// With ascents 22 and 20 and descents -5 and -7 the result is ascent 22 and line skip 29. The
// first call for a size leaves the fonts at that size without outline, so SetUp must come again
// before a handle is used for anything else.
FontChain::Metrics FontChain::MetricsAt(int pixelSize) {
    pixelSize = std::max(1, pixelSize);
    if (auto it = metrics_.find(pixelSize); it != metrics_.end()) return it->second;
    int ascent = 0, descent = 0;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        TTF_Font* f = SetUp(i, pixelSize);
        ascent = std::max(ascent, TTF_FontAscent(f));
        descent = std::max(descent, -TTF_FontDescent(f));
    }
    Metrics m{ascent, ascent + descent};
    metrics_[pixelSize] = m;
    return m;
}

}  // namespace Engine::Render
