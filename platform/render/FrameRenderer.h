#pragma once
// Draws one frame of the user-interface model on a software surface: every item of the draw order,
// in order, with its screen corners: images as coloured areas (or their picture, when the sprite
// names a PNG among the built-in resources), text labels with their colour, alignment and wrapping,
// rich labels with their material's face colour, outline and underlay. Reads the model and never
// changes it. The same picture goes to a window or to a PNG file. Main thread (it reads scene
// objects); the font chain must outlive the renderer.
#include <map>
#include <memory>
#include <string>

#include "platform/engine/Color.h"
#include "platform/render/FontChain.h"

struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;

namespace Engine::UI {
struct DrawItem;
class TextLabel;
}  // namespace Engine::UI

namespace Engine::Render {

class FrameRenderer {
  public:
    explicit FrameRenderer(FontChain& fonts);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Draws the frame on a picture of width by height pixels, the size of the screen the model is laid
    // out on (UI::Screen). The picture is owned by the renderer and valid until the next Draw.
    // Throws std::runtime_error when SDL cannot make the surface.
    SDL_Surface* Draw(int width, int height);
    // At the model's screen size.
    SDL_Surface* Draw();

    // What lies under every item (the clear colour).
    Color background{0.05f, 0.05f, 0.05f, 1};

  private:
    void DrawImage(const UI::DrawItem& item);
    void DrawText(const UI::DrawItem& item, const UI::TextLabel& label);
    SDL_Texture* Picture(const std::string& sprite);
    SDL_Texture* RunTexture(int font, int pixelSize, int outline, const std::string& text);
    void Reset(int width, int height);

    FontChain& fonts_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::map<std::string, SDL_Texture*> pictures_;  // by sprite; null: no such picture
    std::map<std::string, SDL_Texture*> runs_;      // rendered text runs, by font, size, outline and text
};

}  // namespace Engine::Render
