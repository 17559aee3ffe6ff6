#pragma once
// Whole-file reads for pack files. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace Assets {

class Files {
  public:
    // Throws AssetError with the path and the system's reason.
    static std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
};

}  // namespace Assets
