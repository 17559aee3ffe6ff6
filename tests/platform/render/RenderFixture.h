#pragma once
// A fresh engine over a resources folder, a screen of a given size, the real fonts, and pixels of
// drawn frames read at screen points (origin at the bottom-left, as the model's screen points).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/render/FontChain.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/PngFile.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Vector2.h"

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
    bool Near(int R, int G, int B, int tolerance = 8) const {
        return std::abs(r - R) <= tolerance && std::abs(g - G) <= tolerance && std::abs(b - B) <= tolerance;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
}

// The pixel at screen point (x, y) of a frame, y counted from the bottom.
inline Pixel PixelAt(SDL_Surface* s, int x, int y) {
    Pixel p;
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return p;
    const int row = s->h - 1 - y;
    Uint32 v =
        *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + row * s->pitch + x * 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

inline Pixel PixelAt(SDL_Surface* s, Engine::UI::Vector2 p) {
    return PixelAt(s, static_cast<int>(p.x), static_cast<int>(p.y));
}

class RenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fonts_ = std::make_unique<Engine::Render::FontChain>(); }
    static void TearDownTestSuite() { fonts_.reset(); }

    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Application::Reset();
        Engine::Log::setEcho(false);
        Engine::Resources::SetRoot(resourcesRoot());
        renderer = std::make_unique<Engine::Render::FrameRenderer>(*fonts_);
    }
    void TearDown() override {
        renderer.reset();
        Engine::Runtime::Get().Reset();
        Engine::Application::Reset();
        Engine::Log::setEcho(true);
    }
    virtual std::string resourcesRoot() const { return RENDER_TEST_RESOURCES; }
    void Frames(int n, double dt) {
        for (int i = 0; i < n; i++) Engine::Runtime::Get().Step(dt);
    }
    static Engine::Render::FontChain& fonts() { return *fonts_; }
    // With RENDER_SCREENSHOTS_DIR set, keeps a frame there as <name>.png for a person to look at.
    static void Keep(SDL_Surface* frame, const std::string& name) {
        const char* dir = std::getenv("RENDER_SCREENSHOTS_DIR");
        if (dir && *dir) Engine::Render::PngFile::Write(frame, std::string(dir) + "/" + name + ".png");
    }

    std::unique_ptr<Engine::Render::FrameRenderer> renderer;

  private:
    static inline std::unique_ptr<Engine::Render::FontChain> fonts_;
};
