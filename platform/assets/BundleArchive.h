#pragma once
// The content of a bundle file before scrambling: a table of the assets it holds, then their bytes.
//   "QBUNDLE1" | count (u32) | per asset: path (u32 length + bytes), offset (u64), size (u64) | data
// Offsets count from the start of the content. Stateless; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Assets {

class BundleArchive {
  public:
    struct Entry {
        std::string path;
        uint64_t offset = 0;
        uint64_t size = 0;
    };

    // The table for assets of the given paths and sizes, in that order; fills each entry's offset.
    static std::vector<uint8_t> BuildHeader(std::vector<Entry>& entries);
    // Reads and checks the table of a bundle's content; throws AssetError naming `what`.
    static std::vector<Entry> ReadTable(std::span<const uint8_t> content, const std::string& what);
    // The same from the first bytes of a content of contentSize bytes (all of it, or enough to
    // hold the table: a head too short to hold it throws as a damaged table does).
    static std::vector<Entry> ReadTable(std::span<const uint8_t> head, uint64_t contentSize,
                                        const std::string& what);
    // The bytes of one asset; throws AssetError when the bundle does not hold it.
    static std::vector<uint8_t> Extract(std::span<const uint8_t> content, std::string_view path,
                                        const std::string& what);
};

}  // namespace Assets
