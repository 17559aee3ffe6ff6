#include "Launch/Patch/BundleStream.h"

#include <cstring>

BundleStream::BundleStream(const std::string& path, Assets::FileMode mode, Assets::FileAccess access,
                           Assets::FileShare share, int bufferSize, bool useAsync)
    : FileStream(path, mode, access, share, bufferSize, useAsync) {}

BundleStream::BundleStream(const std::string& path, Assets::FileMode mode) : FileStream(path, mode) {}

int BundleStream::Read(std::span<uint8_t> array, int offset, int count) {
    int read = FileStream::Read(array, offset, count);
    // Only the bytes this read filled: the rest of the buffer belongs to the caller.
    Unscramble(array.subspan(static_cast<size_t>(offset), static_cast<size_t>(read)));
    return read;
}

void BundleStream::Unscramble(std::span<uint8_t> bytes) {
    // Eight bytes at a time: a whole code module goes through here in the frame that starts the game.
    constexpr uint64_t kWord = 0x0101010101010101ull * KEY;
    uint8_t* p = bytes.data();
    size_t n = bytes.size(), i = 0;
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        w ^= kWord;
        std::memcpy(p + i, &w, sizeof w);
    }
    for (; i < n; ++i) p[i] ^= KEY;
}
