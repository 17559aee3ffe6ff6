/*
 * Stores names as differences from their predecessor and finds them again through a hash
 * directory. Append writes the coded entries; Seal then decodes them all to build the directory
 * and to look for repeats. Reads go through Step, which turns one name into the next, so decoding
 * must begin at a restart or at a name already decoded. Each thread keeps its last read to shorten
 * the next one.
 */
#include "platform/assets/NameTable.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>

namespace Assets {

namespace {

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void PutVarint(std::vector<uint8_t>& out, size_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

size_t VarintBytes(size_t v) {
    size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

// Only ever reads what PutVarint wrote, so it needs no bounds.
size_t GetVarint(const uint8_t* data, size_t& at) {
    size_t v = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t b = data[at++];
        v |= static_cast<size_t>(b & 0x7f) << shift;
        if (b < 0x80) return v;
    }
}

}  // namespace

uint32_t NameTable::Hash(std::string_view s) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(s) >> 32);
}

bool NameTable::Append(std::string_view name) {
    size_t prefix = 0, suffix = 0;
    if (count_ % kRestartEvery != 0) {
        // Limited by the shorter name, so the shared beginning and end cannot overlap: "aaa" after
        // "aa" gives prefix 2, suffix 0 and rest 1.
        size_t most = std::min(name.size(), last_.size());
        while (prefix < most && name[prefix] == last_[prefix]) ++prefix;
        // The end shared too ("Levels/12344/data.bytes", "Levels/12345/data.bytes"), apart from
        // the shared beginning in either name.
        while (suffix < most - prefix && name[name.size() - 1 - suffix] == last_[last_.size() - 1 - suffix])
            ++suffix;
    }
    // For the "Levels/12345/data.bytes" example, prefix 11, suffix 11 and rest 1 make an entry of
    // four bytes. At a restart both shared lengths stay 0, so the rest is the whole name.
    size_t rest = name.size() - prefix - suffix;
    size_t need = VarintBytes(prefix) + VarintBytes(suffix) + VarintBytes(rest) + rest;
    // Tested before anything is written, so a refusal leaves the table unchanged and restart
    // offsets fit in 32 bits.
    if (coded_.size() + need > kMaxBytes) return false;
    if (count_ % kRestartEvery == 0) restarts_.push_back(static_cast<uint32_t>(coded_.size()));
    PutVarint(coded_, prefix);
    PutVarint(coded_, suffix);
    PutVarint(coded_, rest);
    auto first = name.begin() + static_cast<std::ptrdiff_t>(prefix);
    coded_.insert(coded_.end(), first, first + static_cast<std::ptrdiff_t>(rest));
    last_.assign(name);
    ++count_;
    return true;
}

size_t NameTable::Step(size_t at, std::string& name) const {
    const size_t prefix = GetVarint(coded_.data(), at);
    const size_t suffix = GetVarint(coded_.data(), at);
    const size_t rest = GetVarint(coded_.data(), at);
    // In place: the shared end moves to behind the new middle, then the middle is written.
    const size_t before = name.size(), after = prefix + rest + suffix;
    // Only growth comes first. Shrinking here would cut off the shared end before memmove has
    // brought it forward.
    if (after > before) name.resize(after);
    std::memmove(name.data() + prefix + rest, name.data() + before - suffix, suffix);
    std::memcpy(name.data() + prefix, coded_.data() + at, rest);
    name.resize(after);
    return at + rest;
}

void NameTable::Read(uint32_t i, std::string& out) const {
    // The last name this thread read, by table id (an address may be a new table's by now).
    struct LastRead {
        uint64_t table = 0;
        uint32_t index = 0;
        size_t next = 0;  // where the entry after it begins
        std::string name;
    };
    thread_local LastRead last;
    uint32_t first = i - i % kRestartEvery;
    size_t at = restarts_[first / kRestartEvery];
    // Going on from the last read needs the same sealed table, the same run and an earlier index.
    // For i = 37 the run starts at 32: after reading 35 only 36 and 37 are decoded, after 37 or 38
    // it starts again at 32.
    if (id_ != 0 && last.table == id_ && last.index < i && last.index >= first) {
        first = last.index + 1;
        at = last.next;
        out = last.name;
    } else {
        out.clear();
    }
    for (uint32_t k = first; k <= i; ++k) at = Step(at, out);
    if (id_ != 0) {
        last.table = id_;
        last.index = i;
        last.next = at;
        last.name = out;
    }
}

std::string NameTable::At(uint32_t i) const {
    std::string out;
    Read(i, out);
    return out;
}

bool NameTable::Seal() {
    static std::atomic<uint64_t> tables{0};
    last_ = std::string();
    // Four to eight names a bucket: the directory costs well under a byte a name, a lookup decodes
    // a few names.
    bucketBits_ = std::max(1u, static_cast<uint32_t>(std::bit_width(count_ / 8)));
    std::vector<uint32_t> hashes(count_);
    ForEach([&](uint32_t i, std::string_view name) { hashes[i] = Hash(name); });
    std::vector<uint32_t> buckets((size_t(1) << bucketBits_) + 1, 0);
    // Counted one slot up, so the running sum turns buckets[b] into the start of bucket b and the
    // extra last slot into the total.
    for (uint32_t h : hashes) ++buckets[BucketOf(h) + 1];
    for (size_t b = 1; b < buckets.size(); ++b) buckets[b] += buckets[b - 1];
    std::vector<uint32_t> byHash(count_);
    {
        // A copy of the starts, advanced as indices are placed; buckets itself must keep the
        // starts.
        std::vector<uint32_t> fill(buckets.begin(), buckets.end() - 1);
        for (uint32_t i = 0; i < count_; ++i) byHash[fill[BucketOf(hashes[i])]++] = i;
    }
    std::string a, b;
    for (size_t k = 0; k + 1 < buckets.size(); ++k) {
        auto first = byHash.begin() + buckets[k], last = byHash.begin() + buckets[k + 1];
        // Brings equal hashes together, so only names whose hashes match are decoded and compared
        // for repeats.
        std::sort(first, last, [&](uint32_t x, uint32_t y) { return hashes[x] < hashes[y]; });
        for (auto it = first; it != last; ++it)
            for (auto other = it + 1; other != last && hashes[*other] == hashes[*it]; ++other) {
                Read(*it, a);
                Read(*other, b);
                if (a == b) return false;
            }
    }
    hashes = {};
    byHash_ = PackedArray(byHash);
    buckets_ = PackedArray(buckets);
    // Set last: the reads above ran with id 0 and left the thread's remembered name alone.
    // Counting from 1 keeps 0 for unsealed tables.
    id_ = ++tables;
    return true;
}

std::optional<uint32_t> NameTable::Find(std::string_view name) const {
    if (count_ == 0) return std::nullopt;
    uint32_t bucket = BucketOf(Hash(name));
    std::string held;
    for (uint32_t k = buckets_[bucket]; k < buckets_[bucket + 1]; ++k) {
        // A bucket shares only the top hash bits, so the text decides.
        Read(byHash_[k], held);
        if (held == name) return byHash_[k];
    }
    return std::nullopt;
}

}  // namespace Assets
