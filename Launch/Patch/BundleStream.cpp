#include "Launch/Patch/BundleStream.h"

BundleStream::BundleStream(const std::string& path, Assets::FileMode mode, Assets::FileAccess access,
                           Assets::FileShare share, int bufferSize, bool useAsync)
    : FileStream(path, mode, access, share, bufferSize, useAsync) {}

BundleStream::BundleStream(const std::string& path, Assets::FileMode mode) : FileStream(path, mode) {}

int BundleStream::Read(std::span<uint8_t> array, int offset, int count) {
    int read = FileStream::Read(array, offset, count);
    // Only the bytes this read filled: the rest of the buffer belongs to the caller.
    for (int i = 0; i < read; ++i) array[static_cast<size_t>(offset + i)] ^= KEY;
    return read;
}
