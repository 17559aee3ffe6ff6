/*
 * Paints the model's graphics into an ARGB surface with SDL's software renderer. Draw walks the
 * draw order and sends labels to DrawText and the rest to DrawImage, later items covering earlier
 * ones. Sprites and text runs are kept as textures that belong to the current SDL renderer, so
 * Reset, which runs when the frame size changes, drops them with it. The model measures y upwards
 * and the surface downwards, so both drawing paths subtract y from the surface height.
 */
#include "platform/render/FrameRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/render/LabelText.h"
#include "platform/render/PngFile.h"
#include "platform/render/TextLayout.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/Image.h"
#include "platform/ui/RichLabel.h"
#include "platform/ui/Screen.h"

namespace Engine::Render {

namespace {

// Rendered text runs kept between frames; beyond this many the cache starts over.
constexpr size_t kMaxCachedRuns = 768;

Uint8 Channel(float v) {
    // Clamped first, since a value outside 0 to 255 would wrap in the cast; 0.5 gives 127.5 and
    // rounds to 128.
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Color Times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// How a label's text is drawn beyond its colour: from a rich label's material.
struct TextStyle {
    Color face = Color::white();
    bool outline = false;
    Color outlineColor = Color::black();
    // Relative to the font size: DrawText uses width * size * 0.25, so 0.2 at 40 pixels gives a 2
    // pixel stroke.
    float outlineWidth = 0;
    bool underlay = false;
    Color underlayColor = Color::black();
    // Offsets count in tenths of the font size, y upwards; the dilation is scaled like the outline
    // width.
    float underlayX = 0, underlayY = 0, underlayDilate = 0;
};

// The face starts as the label's colour with its alpha, and a material's face colour multiplies
// it. A label that is not rich, or has no material, keeps the plain defaults.
TextStyle StyleOf(const UI::TextLabel& label) {
    TextStyle s;
    s.face = label.color;
    auto* rich = dynamic_cast<const UI::RichLabel*>(&label);
    if (!rich) return s;
    auto m = rich->renderMaterial();
    if (!m) return s;
    if (m->HasColor("_FaceColor")) s.face = Times(s.face, m->GetColor("_FaceColor"));
    if (m->IsKeywordEnabled("OUTLINE_ON")) {
        s.outline = true;
        s.outlineColor = m->GetColor("_OutlineColor");
        s.outlineWidth = m->GetFloat("_OutlineWidth").value_or(0.2f);
    }
    if (m->IsKeywordEnabled("UNDERLAY_ON")) {
        s.underlay = true;
        s.underlayColor = m->GetColor("_UnderlayColor");
        s.underlayX = m->GetFloat("_UnderlayOffsetX").value_or(0);
        s.underlayY = m->GetFloat("_UnderlayOffsetY").value_or(0);
        s.underlayDilate = m->GetFloat("_UnderlayDilate").value_or(0);
    }
    return s;
}

}  // namespace

FrameRenderer::FrameRenderer(FontChain& fonts) : fonts_(fonts) {}

FrameRenderer::~FrameRenderer() {
    Reset(0, 0);
}

// Textures go before the renderer that made them, and the renderer before the surface it draws on.
// With a size of 0 nothing is built anew, which is how the destructor frees everything.
void FrameRenderer::Reset(int width, int height) {
    for (auto& [k, t] : pictures_)
        if (t) SDL_DestroyTexture(t);
    for (auto& [k, t] : runs_) SDL_DestroyTexture(t);
    pictures_.clear();
    runs_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    renderer_ = nullptr;
    surface_ = nullptr;
    if (width <= 0 || height <= 0) return;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_)
        throw std::runtime_error(std::string("cannot make a picture to draw on: ") + SDL_GetError());
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) throw std::runtime_error(std::string("cannot draw on a picture: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SDL_Surface* FrameRenderer::Draw() {
    return Draw(UI::Screen::width(), UI::Screen::height());
}

// The returned surface stays owned by the renderer: the next Draw paints over it, and a Draw at
// another size frees it.
SDL_Surface* FrameRenderer::Draw(int width, int height) {
    if (!surface_ || surface_->w != width || surface_->h != height) Reset(width, height);
    SDL_Color bg = ToSdl(background);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
    for (const auto& item : UI::DrawOrder::Collect()) {
        if (auto* label = dynamic_cast<const UI::TextLabel*>(item.graphic))
            DrawText(item, *label);
        else
            DrawImage(item);
    }
    // SDL may hold drawing commands back in a batch; presenting carries them out on the surface,
    // so it must come before the pixels are read.
    SDL_RenderPresent(renderer_);
    return surface_;
}

void FrameRenderer::DrawImage(const UI::DrawItem& item) {
    const Color c = item.graphic->color;
    if (c.a <= 0) return;
    const SDL_Color sc = ToSdl(c);
    const float h = static_cast<float>(surface_->h);
    // Stays null for a graphic without a sprite or with one that could not be loaded, and a plain
    // panel in its colour is drawn instead.
    SDL_Texture* picture = nullptr;
    if (auto* image = dynamic_cast<const UI::Image*>(item.graphic); image && image->sprite)
        picture = Picture(*image->sprite);
    const auto& q = item.screenCorners;
    // An unturned item's corners run bottom-left, top-left, top-right, bottom-right. On a surface
    // 600 high, a panel from y 100 to 150 gets its top at 600 - 150 = 450. The comparison is
    // exact, so the slightest turn takes the triangle path.
    if (!picture && q[0].x == q[1].x && q[2].x == q[3].x && q[0].y == q[3].y && q[1].y == q[2].y) {
        // An unturned panel: a filled rectangle is far cheaper than two triangles in software.
        SDL_FRect r{std::min(q[0].x, q[3].x), h - std::max(q[0].y, q[1].y), std::abs(q[3].x - q[0].x),
                    std::abs(q[1].y - q[0].y)};
        SDL_SetRenderDrawBlendMode(renderer_, sc.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, sc.r, sc.g, sc.b, sc.a);
        SDL_RenderFillRectF(renderer_, &r);
        return;
    }
    // Screen corners have y upwards; the picture has it downwards. Texture v runs downwards too.
    static constexpr float kU[4] = {0, 0, 1, 1}, kV[4] = {1, 0, 0, 1};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {item.screenCorners[static_cast<size_t>(i)].x,
                         h - item.screenCorners[static_cast<size_t>(i)].y};
        v[i].color = sc;
        v[i].tex_coord = {kU[i], kV[i]};
    }
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    // Geometry without a texture blends by this mode, which the rectangle path may have left at
    // none.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, picture, v, 4, kQuad, 6);
}

SDL_Texture* FrameRenderer::Picture(const std::string& sprite) {
    if (auto it = pictures_.find(sprite); it != pictures_.end()) return it->second;
    SDL_Texture* texture = nullptr;
    // A sprite names a picture among the built-in resources and nothing outside them.
    const std::filesystem::path relative(sprite + ".png");
    const bool inside = Resources::IsInside(relative);
    if (!inside)
        Log::Warning("renderer: the sprite " + sprite +
                     " lies outside the built-in resources; drawn as a panel");
    auto file = Resources::root() / relative;
    std::error_code ec;
    if (inside && std::filesystem::is_regular_file(file, ec)) {
        try {
            SDL_Surface* s = PngFile::Read(file.string());
            texture = SDL_CreateTextureFromSurface(renderer_, s);
            SDL_FreeSurface(s);
            if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        } catch (const std::exception& e) {
            Log::Warning(std::string("renderer: ") + e.what());
        }
    }
    // A null is stored too, so a missing or unreadable picture is not sought again on each frame
    // and its warning is not repeated until Reset empties the cache.
    pictures_[sprite] = texture;
    return texture;
}

// The text is rendered white so that one cached texture can take the colour of the face, outline
// or underlay later. In the key the text comes last, so a ':' inside it cannot be mistaken for a
// separator.
SDL_Texture* FrameRenderer::RunTexture(int font, int pixelSize, int outline, const std::string& text) {
    std::string key =
        std::to_string(font) + ':' + std::to_string(pixelSize) + ':' + std::to_string(outline) + ':' + text;
    if (auto it = runs_.find(key); it != runs_.end()) return it->second;
    // Emptying the cache destroys textures returned earlier, so a caller must finish with one
    // before asking for the next, as paint does.
    if (runs_.size() >= kMaxCachedRuns) {
        for (auto& [k, t] : runs_) SDL_DestroyTexture(t);
        runs_.clear();
    }
    TTF_Font* f = fonts_.SetUp(static_cast<size_t>(font), pixelSize, outline);
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    runs_[key] = t;
    return t;
}

void FrameRenderer::DrawText(const UI::DrawItem& item, const UI::TextLabel& label) {
    if (label.text.empty() || label.color.a <= 0) return;
    const LabelText laid = LabelText::Lay(fonts_, label, item.screenCorners);
    const TextBlock& block = laid.block;
    if (block.lines.empty()) return;
    const int px = block.pixelSize;
    const float wPx = laid.width, hPx = laid.height;
    const float left = laid.centre.x - wPx / 2,
                top = static_cast<float>(surface_->h) - laid.centre.y - hPx / 2;
    const int a = static_cast<int>(label.alignment);
    // Alignments run row by row: 5 gives column 2 and row 1, right and middle.
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float y = row == 0   ? top
              : row == 1 ? top + (hPx - static_cast<float>(block.height)) / 2
                         : top + hPx - static_cast<float>(block.height);

    const TextStyle style = StyleOf(label);
    const int outline =
        style.outline ? std::max(1, static_cast<int>(std::lround(style.outlineWidth * px * 0.25f))) : 0;
    const int dilate = static_cast<int>(std::lround(style.underlayDilate * px * 0.25f));
    const float ux = style.underlayX * px * 0.1f, uy = -style.underlayY * px * 0.1f;

    auto paint = [&](const TextRun& run, float x, float baselineTop, int stroke, Color c, float dx,
                     float dy) {
        if (c.a <= 0) return;
        SDL_Texture* t = RunTexture(run.font, px, stroke, run.text);
        if (!t) return;
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        // The stroked glyphs of an outline are `stroke` wider on every side; their baseline is the face's.
        TTF_Font* f = fonts_.SetUp(static_cast<size_t>(run.font), px);
        // Fonts with different ascents share a baseline: with a block ascent of 22, a font whose
        // ascent is 20 starts 2 pixels lower. The font had to be set up again for this, since
        // RunTexture leaves it with the stroke, or untouched when the run was cached.
        const float runTop = baselineTop + static_cast<float>(block.metrics.ascent - TTF_FontAscent(f));
        const SDL_Color k = ToSdl(c);
        // The colour stays on the cached texture, so it is set again before each copy.
        SDL_SetTextureColorMod(t, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(t, k.a);
        SDL_FRect dst{x + dx - static_cast<float>(stroke), runTop + dy - static_cast<float>(stroke),
                      static_cast<float>(tw), static_cast<float>(th)};
        SDL_RenderCopyF(renderer_, t, nullptr, &dst);
    };

    // style.face already carries the label's alpha; outline and underlay do not, so it is
    // multiplied in for them.
    const float alpha = label.color.a;
    for (const auto& line : block.lines) {
        const float lw = static_cast<float>(line.width);
        const float x0 = column == 0 ? left : column == 1 ? left + (wPx - lw) / 2 : left + wPx - lw;
        for (const auto& run : line.runs) {
            // Whole pixels keep the glyphs from being resampled and blurred; y itself stays
            // unrounded, so rounding errors do not add up over the lines.
            const float x = std::round(x0 + static_cast<float>(run.x));
            const float ly = std::round(y);
            // Underlay, outline, face: within a run each is painted over the one before it.
            if (style.underlay) {
                Color u = style.underlayColor;
                u.a *= alpha;
                paint(run, x, ly, outline + std::max(0, dilate), u, ux, uy);
            }
            if (outline > 0) {
                Color o = style.outlineColor;
                o.a *= alpha;
                paint(run, x, ly, outline, o, 0, 0);
            }
            paint(run, x, ly, 0, style.face, 0, 0);
        }
        y += static_cast<float>(block.metrics.lineSkip);
    }
}

}  // namespace Engine::Render
