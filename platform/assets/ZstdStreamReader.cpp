#include "platform/assets/ZstdStreamReader.h"

#include <sys/mman.h>
#include <unistd.h>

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
        if (drop_) DropRead();
    }
}

void ZstdStreamReader::DropInputAsRead(std::span<uint8_t> frame) {
    drop_ = frame.data();
    dropped_ = static_cast<size_t>(in_.data() - frame.data());
}

void ZstdStreamReader::DropRead() {
    // In steps of a MiB or more: each is one call into the system.
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t read = static_cast<size_t>(in_.data() - drop_);
    if (read - dropped_ < (size_t(1) << 20)) return;
    auto first = (reinterpret_cast<uintptr_t>(drop_ + dropped_) + page - 1) / page * page;
    auto last = reinterpret_cast<uintptr_t>(drop_ + read) / page * page;
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    dropped_ = static_cast<size_t>(reinterpret_cast<uint8_t*>(last) - drop_);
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
