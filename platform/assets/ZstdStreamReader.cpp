#include "platform/assets/ZstdStreamReader.h"

#include <cstring>

#include "platform/assets/AssetError.h"

namespace Assets {

ZstdStreamReader::ZstdStreamReader(std::span<const uint8_t> frame, uint64_t size, std::string what)
    : dctx_(ZSTD_createDCtx()),
      in_{frame.data(), frame.size(), 0},
      size_(size),
      buffer_(256 * 1024),
      what_(std::move(what)) {
    if (!dctx_) throw AssetError(what_ + ": out of memory");
}

ZstdStreamReader::~ZstdStreamReader() {
    ZSTD_freeDCtx(dctx_);
}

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
        if (frameLeft_ == 0) Fail("does not decompress to its signed length");
        ZSTD_outBuffer out{buffer_.data() + end_, buffer_.size() - end_, 0};
        size_t before = in_.pos;
        frameLeft_ = ZSTD_decompressStream(dctx_, &out, &in_);
        if (ZSTD_isError(frameLeft_))
            Fail(std::string("does not decompress: ") + ZSTD_getErrorName(frameLeft_));
        if (out.pos == 0 && in_.pos == before) Fail("does not decompress to its signed length");
        end_ += out.pos;
        produced_ += out.pos;
        if (produced_ > size_) Fail("decompresses to more than its signed length");
    }
}

void ZstdStreamReader::Finish() {
    if (end_ != begin_ || consumed_ != size_) Fail("does not decompress to its signed length");
    // The frame must end here: nothing more comes out, and no input is left over.
    while (frameLeft_ != 0) {
        uint8_t extra = 0;
        ZSTD_outBuffer out{&extra, 1, 0};
        size_t before = in_.pos;
        frameLeft_ = ZSTD_decompressStream(dctx_, &out, &in_);
        if (ZSTD_isError(frameLeft_))
            Fail(std::string("does not decompress: ") + ZSTD_getErrorName(frameLeft_));
        if (out.pos != 0) Fail("decompresses to more than its signed length");
        if (frameLeft_ != 0 && in_.pos == before) Fail("does not decompress to its signed length");
    }
    if (in_.pos != in_.size) Fail("has bytes after its compressed body");
}

}  // namespace Assets
