/*
 * Moves pictures between SDL surfaces and PNG files with libpng's simplified API. Both directions
 * use 32-bit ARGB8888 pixels and tell libpng the byte order that this word has in memory. Failures
 * become exceptions, and the surface or partial file made on the way is released first.
 */
#include "platform/render/PngFile.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace Engine::Render {

void PngFile::Write(SDL_Surface* surface, const std::string& path) {
    if (!surface) throw std::runtime_error("cannot write " + path + ": no picture");
    // A converted copy, so the caller's surface stays as it was; it must be freed on success and
    // failure alike.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(argb->w);
    image.height = static_cast<png_uint_32>(argb->h);
    // ARGB8888 in a 32-bit word is B, G, R, A in memory on a little-endian machine.
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // The partial file sits beside the target, so the rename stays within one folder.
    const std::string partial = path + ".part";
    SDL_LockSurface(argb);
    // The stride counts components, which are single bytes in this format, so SDL's pitch in bytes
    // fits.
    int ok = png_image_write_to_file(&image, partial.c_str(), 0, argb->pixels, argb->pitch, nullptr);
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    if (!ok) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path + ": " + image.message);
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}

SDL_Surface* PngFile::Read(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, static_cast<int>(image.width), static_cast<int>(image.height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        // After a successful begin, libpng holds read state that only finishing or this call
        // releases.
        png_image_free(&image);
        throw std::runtime_error("cannot read " + path + ": " + SDL_GetError());
    }
    // Finishing releases libpng's state even when it fails, so just the surface is left to free.
    if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
        SDL_FreeSurface(surface);
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    }
    return surface;
}

}  // namespace Engine::Render
