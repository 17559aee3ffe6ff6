#pragma once
// The fonts text is drawn with, in order of preference: each character is drawn with the first font
// of the chain that has a glyph for it, so Latin, Greek and Cyrillic come from DejaVu Sans and
// Chinese, Japanese and Korean from WenQuanYi Zen Hei. The chain opens one handle per font file and
// sets its pixel size and outline before each use (SetUp), so any size costs no new handle. Owns its
// font handles; the SDL_ttf library stays initialised while a chain exists. Not thread-safe: one
// thread (the main thread of the host) uses a chain.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace Engine::Render {

class FontChain {
  public:
    // The Debian font files of the default chain (fonts-dejavu-core, fonts-wqy-zenhei); a file that is
    // not there is left out, so the chain may be shorter.
    static std::vector<std::string> DefaultFiles();
    // Throws std::runtime_error naming the file when a font cannot be opened, or when files is empty.
    explicit FontChain(std::vector<std::string> files = DefaultFiles());
    ~FontChain();
    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

    size_t size() const { return fonts_.size(); }
    const std::vector<std::string>& files() const { return files_; }

    // Font `index` at a pixel size (at least 1) and outline width in pixels (0: none). The handle is
    // owned by the chain; its size holds until the next SetUp of the same font.
    TTF_Font* SetUp(size_t index, int pixelSize, int outline = 0);
    // The first font with a glyph for the character, or -1 when no font of the chain has one.
    int FontFor(char32_t c);

    struct Metrics {
        int ascent = 0;    // the tallest ascent over the chain, pixels above the baseline
        int lineSkip = 0;  // line height: the tallest ascent plus the deepest descent
    };
    // The line metrics at a pixel size, shared by every line so that lines of any script line up.
    Metrics MetricsAt(int pixelSize);

  private:
    struct Face {
        TTF_Font* font = nullptr;
        int size = 0;
        int outline = 0;
    };
    std::vector<std::string> files_;
    std::vector<Face> fonts_;
    std::map<char32_t, int> fontOf_;
    std::map<int, Metrics> metrics_;
};

}  // namespace Engine::Render
