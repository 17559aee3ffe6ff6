#pragma once
// A bundle file read through a one-byte XOR: the build scrambles stream-scrambled bundles with KEY
// and the asset-bundle manager reads them back through this stream (the launcher's decryption
// service). Owned by whoever opened it; one thread at a time.
#include <cstdint>
#include <span>
#include <string>

#include "platform/assets/FileStream.h"

class BundleStream : public Assets::FileStream {
  public:
    // The scramble key; the pack description's "scramble.streamKey" must hold the same value.
    static constexpr uint8_t KEY = 0x5A;

    BundleStream(const std::string& path, Assets::FileMode mode, Assets::FileAccess access,
                 Assets::FileShare share, int bufferSize, bool useAsync);
    BundleStream(const std::string& path, Assets::FileMode mode);

    // Reads as a plain file stream does, then unscrambles the bytes the read filled
    // (array[offset, offset + read)); the rest of the caller's buffer is left as it was.
    int Read(std::span<uint8_t> array, int offset, int count) override;
    // XORs every byte with KEY, which scrambles and unscrambles alike.
    static void Unscramble(std::span<uint8_t> bytes);
};
