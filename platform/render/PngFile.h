#pragma once
// PNG files of SDL surfaces (SDL2 itself writes BMP only), through libpng. Any thread, one surface
// per call.
#include <string>

struct SDL_Surface;

namespace Engine::Render {

class PngFile {
  public:
    // Writes the surface (any pixel format) as an 8-bit RGBA PNG, replacing the file in one rename,
    // so a reader never sees half a picture. Throws std::runtime_error with the path and libpng's
    // reason on failure.
    static void Write(SDL_Surface* surface, const std::string& path);
    // A new ARGB8888 surface with the picture, owned by the caller (SDL_FreeSurface); throws
    // std::runtime_error when the file is missing or not a PNG.
    static SDL_Surface* Read(const std::string& path);
};

}  // namespace Engine::Render
