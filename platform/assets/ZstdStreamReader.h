#pragma once
// Reads a zstd frame as ByteReader reads a span (the same calls, each bounds-checked), decompressing
// a little at a time, so that a large compressed body is parsed without ever being whole in memory.
// The frame must give exactly `size` bytes: more is refused as soon as it appears, less when the
// reader runs out. Not thread-safe: one thread at a time.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/ZstdDecoder.h"

namespace Assets {

class ZstdStreamReader {
  public:
    // `frame` must outlive the reader.
    ZstdStreamReader(std::span<const uint8_t> frame, uint64_t size, std::string what);
    ~ZstdStreamReader();
    ZstdStreamReader(const ZstdStreamReader&) = delete;
    ZstdStreamReader& operator=(const ZstdStreamReader&) = delete;

    uint8_t U8() { return Take(1)[0]; }
    uint32_t U32();
    uint64_t U64();
    // Valid until the next call.
    std::span<const uint8_t> Bytes(size_t n) { return Take(n); }
    uint32_t Count(size_t minItemSize);
    // Bytes of the signed size not read yet.
    uint64_t remaining() const { return size_ - consumed_; }
    [[noreturn]] void Fail(const std::string& why) const;
    // Checks that the frame ended exactly at the signed size; call once everything is read.
    void Finish();
    // From now on, gives the whole pages of the frame that the decoder has read back to the system,
    // so that a large file and what is parsed from it are not resident together (private anonymous
    // memory then reads as zeros). REQUIRES: `frame` is the memory the reader was made with, it is
    // the caller's own writable memory, and nothing reads it after the reader.
    void DropInputAsRead(std::span<uint8_t> frame);

  private:
    std::span<const uint8_t> Take(size_t n);
    void Fill(size_t n);
    void DropRead();

    ZstdDecoder decoder_;
    std::span<const uint8_t> in_;  // the part of the frame not given to the decoder yet
    uint64_t size_;
    uint64_t consumed_ = 0;  // handed out by Take
    uint64_t produced_ = 0;  // decompressed so far
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;  // the decompressed bytes not yet handed out
    std::string what_;
    uint8_t* drop_ = nullptr;  // the frame, when its read pages are dropped
    size_t dropped_ = 0;       // bytes of it dropped (or not worth dropping) so far
};

}  // namespace Assets
