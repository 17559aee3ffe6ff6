#include "platform/assets/ZstdStreamReader.h"

#include <cstring>

#include "platform/assets/AssetError.h"

namespace Assets {

ZstdStreamReader::ZstdStreamReader(std::span<const uint8_t> frame, uint64_t size, std::string what)
    // zstd's own default cap on the window (128 MiB), as before the decoder was shared.
    : decoder_(size, {}, 27, what), in_(frame), size_(size), buffer_(256 * 1024), what_(std::move(what)) {}

ZstdStreamReader::~ZstdStreamReader() = default;

void ZstdStreamReader::Fail(const std::string& why) const {
    throw AssetError(what_ + " " + why);
}

uint32_t ZstdStreamReader::U32() {
    auto b = Take(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return v;
}

uint64_t ZstdStreamReader::U64() {
    auto b = Take(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

uint32_t ZstdStreamReader::Count(size_t minItemSize) {
    uint32_t n = U32();
    if (minItemSize && n > remaining() / minItemSize) Fail("has a count larger than its data");
    return n;
}

std::span<const uint8_t> ZstdStreamReader::Take(size_t n) {
    if (n > remaining()) Fail("ends early");
    if (end_ - begin_ < n) Fill(n);
    std::span<const uint8_t> out(buffer_.data() + begin_, n);
    begin_ += n;
    consumed_ += n;
    return out;
}

void ZstdStreamReader::Fill(size_t n) {
    // Keep what is not handed out yet at the front, with room for at least n bytes behind it.
    size_t have = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, have);
    begin_ = 0;
    end_ = have;
    if (buffer_.size() < n) buffer_.resize(n);
    while (end_ < n) {
        if (decoder_.done()) Fail("does not decompress to its signed length");
        size_t before = in_.size(), got = 0;
        decoder_.Decode(in_, std::span<uint8_t>(buffer_).subspan(end_), got).ThrowIfError();
        if (got == 0 && in_.size() == before) Fail("does not decompress to its signed length");
        end_ += got;
        produced_ += got;
    }
}

void ZstdStreamReader::Finish() {
    if (end_ != begin_ || consumed_ != size_) Fail("does not decompress to its signed length");
    // The frame must end here: nothing more comes out, and no input is left over.
    while (!decoder_.done()) {
        uint8_t extra = 0;
        size_t before = in_.size(), got = 0;
        decoder_.Decode(in_, std::span<uint8_t>(&extra, 1), got).ThrowIfError();
        if (got != 0) Fail("decompresses to more than its signed length");
        if (in_.size() == before) Fail("does not decompress to its signed length");
    }
    if (!in_.empty()) Fail("has bytes after its compressed body");
}

}  // namespace Assets
