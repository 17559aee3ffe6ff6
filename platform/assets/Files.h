#pragma once
// Whole-file reads for pack files, and the layer's one full write. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetStatus.h"

namespace Assets {

class Files {
  public:
    // Throws AssetError with the path and the system's reason.
    static std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
    // The same as a status (kind Io) instead of an exception; `out` holds the bytes on success.
    static AssetStatus TryReadBytes(const std::filesystem::path& path, std::vector<uint8_t>& out);
    // Bytes [offset, offset + size) of the file at path, as a status (kind Io) like TryReadBytes; a
    // file that ends before them is an error.
    static AssetStatus TryReadRange(const std::filesystem::path& path, uint64_t offset, uint64_t size,
                                    std::vector<uint8_t>& out);
    // Whether path is a regular file of exactly `size` bytes; one stat, no exception.
    static bool IsFileOfSize(const std::string& path, uint64_t size);
    // Writes all n bytes to fd (again after a short write or an interruption). False, with errno
    // set, when the system refuses them.
    static bool WriteAll(int fd, const void* data, size_t n);
    // Writes a new file as an unnamed file (O_TMPFILE) in the folder of `path`, linked under its
    // name at the end: a reader never sees it partly written, and it takes only the lock of that
    // folder (a rename between folders takes one for the whole file system, and a temporary name
    // in the folder takes its lock twice). False, with nothing left behind, when that cannot be
    // done (no unnamed files on this file system, no folder yet, a file by that name already there).
    static bool LinkUnnamed(const std::string& path, std::span<const uint8_t> bytes);
};

}  // namespace Assets
