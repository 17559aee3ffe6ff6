/*
 * Turns record bytes into a checked name and digest list, and keeps one list per module name in a
 * process-wide map. Load runs Parse first, then compares the result with the record already held,
 * and touches the map only when both steps pass. Encode writes the layout Parse reads, sharing its
 * constants and little-endian helpers, so a change to the layout has to be made in both.
 */
#include "platform/hotcode/AotMetadata.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/engine/Trace.h"

namespace HotCode {
namespace {

using Code = AotMetadata::ErrorCode;
using Digest = AotMetadata::Digest;

constexpr std::uint8_t kMagic[4] = {'Q', 'H', 'M', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;  // magic, version, reserved, name length
constexpr std::size_t kDigestSize = 32;

// Allocated once and never deleted, so no destructor runs at exit while other code might still ask
// for a record.
std::map<std::string, std::vector<Digest>>& Records() {
    static auto* records = new std::map<std::string, std::vector<Digest>>();
    return *records;
}

// Starts at the highest byte: 34 12 (hex) gives 0x12, then 0x1234. At most four bytes fit the
// result.
std::uint32_t ReadLe(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void WriteLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Digest Sha256(const std::uint8_t* data, std::size_t size) {
    Digest d{};
    unsigned int len = 0;
    EVP_Digest(data, size, d.data(), &len, EVP_sha256(), nullptr);
    return d;
}

// The explicit ranges keep the test to ASCII whatever the locale. The empty check has to come
// before name[0] is read.
bool ValidName(std::span<const std::uint8_t> name) {
    auto alnum = [](std::uint8_t c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (name.empty() || !alnum(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](std::uint8_t c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

struct Parsed {
    std::string name;
    std::vector<Digest> digests;
};

// Each size check precedes the reads that rely on it, and the order decides which error is
// reported: five bytes with a wrong magic give BadMagic, with the right one Truncated. The
// contents of out count only when the result is OK, since duplicates are looked for after it is
// filled.
Code Parse(std::span<const std::uint8_t> b, Parsed& out) {
    if (b.size() < sizeof kMagic) return Code::Truncated;
    if (std::memcmp(b.data(), kMagic, sizeof kMagic) != 0) return Code::BadMagic;
    if (b.size() < kHeaderSize) return Code::Truncated;
    if (b[4] != kVersion || b[5] != 0) return Code::UnsupportedVersion;
    const std::size_t n = ReadLe(b.data() + 6, 2);
    if (n == 0 || n > AotMetadata::kMaxNameLength) return Code::BadName;
    if (b.size() < kHeaderSize + n + 4) return Code::Truncated;
    const auto name = b.subspan(kHeaderSize, n);
    if (!ValidName(name)) return Code::BadName;
    const std::uint32_t k = ReadLe(b.data() + kHeaderSize + n, 4);
    // Bounding k before computing the size keeps body at 131212 bytes or less (8 + 128 + 4 + 4096
    // * 32).
    if (k > AotMetadata::kMaxDigests) return Code::TooManyDigests;
    // With n = 4 and k = 2, body is 8 + 4 + 4 + 64 = 80 and the record must be 112 bytes: 111 is
    // Truncated, 113 is TrailingBytes.
    const std::size_t body = kHeaderSize + n + 4 + std::size_t{k} * kDigestSize;
    if (b.size() < body + kDigestSize) return Code::Truncated;
    if (b.size() > body + kDigestSize) return Code::TrailingBytes;
    const Digest sum = Sha256(b.data(), body);
    if (std::memcmp(sum.data(), b.data() + body, kDigestSize) != 0) return Code::ChecksumMismatch;

    out.name.assign(name.begin(), name.end());
    out.digests.resize(k);
    for (std::uint32_t i = 0; i < k; ++i)
        std::memcpy(out.digests[i].data(), b.data() + kHeaderSize + n + 4 + i * kDigestSize, kDigestSize);
    // Sorting brings equal digests side by side; it is done on a copy so that out keeps the order
    // of the input.
    std::vector<Digest> sorted = out.digests;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return Code::DuplicateDigest;
    return Code::OK;
}

}  // namespace

// The mode is an int underneath and may be cast from any number, so it is checked first. Any error
// leaves the held record unchanged.
AotMetadata::ErrorCode AotMetadata::Load(std::span<const std::uint8_t> bytes, Mode mode) {
    if (mode != Mode::Consistent && mode != Mode::SuperSet) return Code::InvalidMode;
    Parsed parsed;
    if (Code code = Parse(bytes, parsed); code != Code::OK) return code;

    auto& records = Records();
    auto held = records.find(parsed.name);
    if (held != records.end()) {
        // Sorted copies make the comparison independent of order, and std::includes requires
        // sorted ranges. Under SuperSet, a held {A, B} accepts {A, B, C} but refuses {A, C}.
        std::vector<Digest> mine = held->second, theirs = parsed.digests;
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mode == Mode::Consistent && mine != theirs) return Code::Inconsistent;
        if (mode == Mode::SuperSet && !std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()))
            return Code::NotSuperSet;
    }
    Engine::Trace::Write(
        "code_metadata",
        {{"module", parsed.name}, {"digests", parsed.digests.size()}, {"mode", ModeName(mode)}});
    // Comes after the trace, which still needs the digest count that this move takes away.
    records[parsed.name] = std::move(parsed.digests);
    return Code::OK;
}

// Hands out a copy, so a later Load does not alter a record the caller already has.
std::optional<AotMetadata::Record> AotMetadata::Find(const std::string& moduleName) {
    auto& records = Records();
    auto it = records.find(moduleName);
    if (it == records.end()) return std::nullopt;
    return Record{it->first, it->second};
}

std::vector<std::uint8_t> AotMetadata::Encode(const std::string& moduleName,
                                              const std::vector<Digest>& digests) {
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    out.push_back(kVersion);
    out.push_back(0);
    WriteLe(out, static_cast<std::uint32_t>(moduleName.size()), 2);
    out.insert(out.end(), moduleName.begin(), moduleName.end());
    WriteLe(out, static_cast<std::uint32_t>(digests.size()), 4);
    for (auto& d : digests) out.insert(out.end(), d.begin(), d.end());
    // Computed before the sum is appended, because it covers only the bytes in front of it.
    Digest sum = Sha256(out.data(), out.size());
    out.insert(out.end(), sum.begin(), sum.end());
    return out;
}

std::string AotMetadata::ErrorCodeName(ErrorCode code) {
    return Engine::EnumValueName(code);
}
std::string AotMetadata::ModeName(Mode mode) {
    return Engine::EnumValueName(mode);
}

}  // namespace HotCode
