#pragma once
// Reads what ByteWriter wrote from a byte span; every read is bounds-checked and throws AssetError
// naming `what` when the data ends early.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/assets/AssetError.h"

namespace Assets {

class ByteReader {
  public:
    ByteReader(std::span<const uint8_t> data, std::string what) : data_(data), what_(std::move(what)) {}

    uint8_t U8() { return Take(1)[0]; }
    uint32_t U32() {
        auto b = Take(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
        return v;
    }
    uint64_t U64() {
        auto b = Take(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
        return v;
    }
    std::span<const uint8_t> Bytes(size_t n) { return Take(n); }
    std::string Str(size_t maxLen = 4096) {
        uint32_t n = U32();
        if (n > maxLen) Fail("has a text longer than " + std::to_string(maxLen) + " bytes");
        auto b = Take(n);
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // A count of items each at least minItemSize bytes long; refuses counts the data cannot hold.
    uint32_t Count(size_t minItemSize) {
        uint32_t n = U32();
        if (minItemSize && n > remaining() / minItemSize) Fail("has a count larger than its data");
        return n;
    }
    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    [[noreturn]] void Fail(const std::string& why) const { throw AssetError(what_ + " " + why); }

  private:
    std::span<const uint8_t> Take(size_t n) {
        if (n > remaining()) Fail("ends early");
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    std::string what_;
};

}  // namespace Assets
