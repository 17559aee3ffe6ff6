#pragma once
// A whole file mapped read-only into memory: the reference of a delta (the cached base bundle) is
// read where it lies instead of being copied into a buffer of its size. The bytes stay valid as long
// as the MappedFile (moving it keeps them). The file must not be truncated or rewritten while it is
// mapped (the cache never rewrites a bundle file: a new version has a new name); reading a page past
// a truncated end would kill the process. Move-only; its bytes may be read from any thread.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/assets/AssetStatus.h"

namespace Assets {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& o) noexcept;
    MappedFile& operator=(MappedFile&& o) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps `path` (an empty file gives no bytes); kind Io with the path and the system's reason
    // when it cannot be opened or mapped. On failure `out` is left as it was.
    static AssetStatus Open(const std::filesystem::path& path, MappedFile& out);

    std::span<const uint8_t> bytes() const { return {data_, size_}; }

  private:
    void Release();
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace Assets
