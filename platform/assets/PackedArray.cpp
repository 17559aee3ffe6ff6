/*
 * Packs values end to end into 64-bit words, where one may straddle two; the constructor writes
 * the layout that operator[] decodes, and UpperBound bisects through operator[] without unpacking.
 */
#include "platform/assets/PackedArray.h"

#include <algorithm>
#include <bit>

namespace Assets {

PackedArray::PackedArray(const std::vector<uint32_t>& values) : size_(values.size()) {
    uint32_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    width_ = static_cast<uint32_t>(std::bit_width(largest));
    if (width_ == 0) return;
    mask_ = (uint64_t(1) << width_) - 1;
    words_.assign((size_ * width_ + 63) / 64, 0);
    for (size_t i = 0; i < size_; ++i) {
        const size_t bit = i * width_, word = bit / 64, shift = bit % 64;
        words_[word] |= uint64_t(values[i]) << shift;
        // With width 20, value 3 starts at bit 60: its low 4 bits end this word, the other 16 open
        // the next.
        if (shift + width_ > 64) words_[word + 1] |= uint64_t(values[i]) >> (64 - shift);
    }
}

size_t PackedArray::UpperBound(size_t first, size_t last, uint32_t value) const {
    while (first < last) {
        size_t mid = first + (last - first) / 2;
        if ((*this)[mid] <= value)
            first = mid + 1;
        else
            last = mid;
    }
    return first;
}

}  // namespace Assets
