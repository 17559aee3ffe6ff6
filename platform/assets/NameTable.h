#pragma once
// A list of names, held front-coded, with a lookup by name: the bundle names or the asset locations
// of a manifest, where a million of them must fit a phone. Names that follow one another share long
// prefixes ("level12/bundle12344", "level12/bundle12345") and often endings ("/data.bytes"), so each
// is stored as the lengths of the beginning and the end it shares with the one before and the bytes
// between them. Every kRestartEvery-th name is stored whole, so
// reading one decodes at most that many. The lookup is a hash table of name indices grouped in
// buckets by the top bits of the name's hash: a lookup decodes the few names of one bucket.
//
// Filled once (Append, then Seal) by the thread that parses the manifest, then immutable: the const
// calls may be made from any thread at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/PackedArray.h"

namespace Assets {

class NameTable {
  public:
    // Fewer whole names cost a little less memory and make every read decode more.
    static constexpr uint32_t kRestartEvery = 16;
    // The most bytes the coded names may take (the restart offsets are 32 bits).
    static constexpr uint64_t kMaxBytes = UINT32_MAX;

    // Sizes the coded text for at most `bytes` bytes; what is not used is never touched.
    void Reserve(size_t bytes) { coded_.reserve(bytes); }
    // Adds a name at the end; false (and nothing added) when the coded text would pass kMaxBytes.
    bool Append(std::string_view name);
    // Builds the lookup; false when a name repeats. Call once, after the last Append.
    bool Seal();

    uint32_t size() const { return count_; }
    // Name `i` (< size()). Reading the names in order decodes each once: a thread remembers the
    // last name it read and goes on from there when the next one is in the same run.
    std::string At(uint32_t i) const;
    // Name `i` into `out` (its old text replaced), without an allocation when `out` has room.
    void Read(uint32_t i, std::string& out) const;
    // The index of the name, if listed. Only after Seal.
    std::optional<uint32_t> Find(std::string_view name) const;
    // Calls f(index, name) for every name in order, decoding each once (the name is valid during
    // the call only).
    template <class F>
    void ForEach(F&& f) const {
        std::string name;
        size_t at = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            at = Step(at, name);
            f(i, std::string_view(name));
        }
    }

  private:
    // Decodes the entry at `at` over the name before it in `name`; returns where the next begins.
    size_t Step(size_t at, std::string& name) const;
    // The top half of the name's 64-bit hash: the bucket is its top bits, a bucket is sorted by it.
    static uint32_t Hash(std::string_view s);
    uint32_t BucketOf(uint32_t hash) const { return hash >> (32 - bucketBits_); }

    // Per name: varints of the length of the beginning and of the end it shares with the name
    // before (never overlapping in either) and of the rest, then the rest.
    std::vector<uint8_t> coded_;
    std::vector<uint32_t> restarts_;  // offset in coded_ of names 0, kRestartEvery, 2 * kRestartEvery...
    uint32_t count_ = 0;
    // Names this table among all tables of the process, once sealed, for a thread's last read.
    uint64_t id_ = 0;
    std::string last_;  // the name appended last; only while filling
    // The lookup: name indices grouped by bucket; bucket b's are byHash_[buckets_[b] .. buckets_[b + 1]).
    PackedArray byHash_;
    PackedArray buckets_;
    uint32_t bucketBits_ = 1;
};

}  // namespace Assets
