/*
 * Lays out and parses the table at the front of a bundle's content, and copies single assets out
 * of it. The writer and the reader must agree on field order and widths. Extract parses the table
 * anew on each call and relies on its range checks before copying.
 */
#include "platform/assets/BundleArchive.h"

#include <cstring>

#include "platform/assets/AssetError.h"
#include "platform/assets/ByteReader.h"
#include "platform/assets/ByteWriter.h"

namespace Assets {

namespace {
constexpr char kMagic[8] = {'Q', 'B', 'U', 'N', 'D', 'L', 'E', '1'};
}

std::vector<uint8_t> BundleArchive::BuildHeader(std::vector<Entry>& entries) {
    // The table's full size comes first because offsets count from the content's start. Paths
    // "a.txt" (10 bytes of data) and "b" give 12 + 25 + 21 = 58, so their data starts at 58 and
    // 68.
    uint64_t headerSize = 8 + 4;
    for (auto& e : entries) headerSize += 4 + e.path.size() + 16;
    uint64_t offset = headerSize;
    for (auto& e : entries) {
        e.offset = offset;
        offset += e.size;
    }
    ByteWriter w;
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(kMagic), 8));
    w.U32(static_cast<uint32_t>(entries.size()));
    for (auto& e : entries) {
        w.Str(e.path);
        w.U64(e.offset);
        w.U64(e.size);
    }
    return std::move(w.bytes());
}

std::vector<BundleArchive::Entry> BundleArchive::ReadTable(std::span<const uint8_t> content,
                                                           const std::string& what) {
    return ReadTable(content, content.size(), what);
}

std::vector<BundleArchive::Entry> BundleArchive::ReadTable(std::span<const uint8_t> head,
                                                           uint64_t contentSize, const std::string& what) {
    ByteReader r(head, what);
    if (std::memcmp(r.Bytes(8).data(), kMagic, 8) != 0)
        r.Fail("is not a bundle (wrong key or damaged file?)");
    // 20 is the smallest entry: a length, an empty path and two u64. With 100 bytes left, a count
    // above 5 is refused before the vector is allocated.
    uint32_t n = r.Count(20);
    std::vector<Entry> out(n);
    for (auto& e : out) {
        e.path = r.Str(1024);
        e.offset = r.U64();
        e.size = r.U64();
        // Subtracting avoids the overflow that offset + size could have: of 100 bytes, offset 90
        // with size 20 fails as 20 > 10.
        if (e.offset > contentSize || e.size > contentSize - e.offset) r.Fail("has an asset out of bounds");
    }
    return out;
}

std::vector<uint8_t> BundleArchive::Extract(std::span<const uint8_t> content, std::string_view path,
                                            const std::string& what) {
    // The first entry wins if a path occurs twice; an empty asset gives an empty vector, not an
    // error.
    for (auto& e : ReadTable(content, what))
        if (e.path == path)
            return std::vector<uint8_t>(content.begin() + static_cast<ptrdiff_t>(e.offset),
                                        content.begin() + static_cast<ptrdiff_t>(e.offset + e.size));
    throw AssetError(what + " does not hold \"" + std::string(path) + "\"");
}

}  // namespace Assets
