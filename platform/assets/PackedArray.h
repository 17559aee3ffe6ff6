#pragma once
// A fixed list of unsigned numbers, each in as many bits as the largest needs: the manifest's
// indices and small per-bundle values, which at a million entries need about 20 of 32 bits.
// Made once from a plain vector, then immutable: the const calls may be made from any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Assets {

class PackedArray {
  public:
    PackedArray() = default;
    // The values, each in the width of the largest.
    explicit PackedArray(const std::vector<uint32_t>& values);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Value i (< size()).
    uint32_t operator[](size_t i) const {
        if (width_ == 0) return 0;
        const size_t bit = i * width_, word = bit / 64, shift = bit % 64;
        uint64_t v = words_[word] >> shift;
        if (shift + width_ > 64) v |= words_[word + 1] << (64 - shift);
        return static_cast<uint32_t>(v & mask_);
    }
    // The first index in [first, last) whose value is greater than `value`, for values that never
    // go down.
    size_t UpperBound(size_t first, size_t last, uint32_t value) const;

  private:
    std::vector<uint64_t> words_;
    size_t size_ = 0;
    uint32_t width_ = 0;
    uint64_t mask_ = 0;
};

}  // namespace Assets
