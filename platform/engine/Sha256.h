#pragma once
// Incremental SHA-256 over OpenSSL. One object per stream of bytes; not shared between threads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace Engine {

class Sha256 {
  public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    void Update(std::span<const uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
    // The digest of everything given since construction or the last Reset; then starts afresh.
    Digest Final();
    void Reset();

    static Digest Of(std::span<const uint8_t> bytes);
    // Hashes the first `limit` bytes of a file (all of it by default). Throws std::runtime_error when the
    // file cannot be read or is shorter than limit.
    static Digest OfFile(const std::filesystem::path& path, uint64_t limit = UINT64_MAX);

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace Engine
