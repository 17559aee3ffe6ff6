#pragma once
// The bytes of one raw file (an asset loaded whole), as ResourcePackage::ReadRawFile returns
// it, with the SHA-256 that the package's signed manifest gives for them. A plain value owned by
// the caller; any thread. A large asset's bytes lie in a sealed memory file (memoryFile()), which
// copies of the handle share, so that the code runtime can map a module without copying it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Hex.h"
#include "platform/engine/MemoryFile.h"
#include "platform/engine/Sha256.h"

namespace Assets {

class RawFileHandle {
  public:
    RawFileHandle(std::string location, std::string bundleName, std::string filePath,
                  std::vector<uint8_t> data, Engine::Sha256::Digest sha256)
        : location_(std::move(location)),
          bundleName_(std::move(bundleName)),
          filePath_(std::move(filePath)),
          data_(std::move(data)),
          sha256_(sha256) {}
    // REQUIRES: file is sealed.
    RawFileHandle(std::string location, std::string bundleName, std::string filePath,
                  std::shared_ptr<const Engine::MemoryFile> file, Engine::Sha256::Digest sha256)
        : location_(std::move(location)),
          bundleName_(std::move(bundleName)),
          filePath_(std::move(filePath)),
          file_(std::move(file)),
          sha256_(sha256) {}

    // Valid while the handle (or a copy of it) lives.
    std::span<const uint8_t> GetRawFileData() const {
        return file_ ? file_->bytes() : std::span<const uint8_t>(data_);
    }
    std::string GetRawFileText() const {
        auto bytes = GetRawFileData();
        return std::string(bytes.begin(), bytes.end());
    }
    // The sealed memory file that holds the bytes, or null when they are in memory of their own.
    const std::shared_ptr<const Engine::MemoryFile>& memoryFile() const { return file_; }
    const std::string& Location() const { return location_; }
    const std::string& BundleName() const { return bundleName_; }
    // The file the bytes came from (cache, built-in folder or authoring folder).
    const std::string& GetRawFilePath() const { return filePath_; }
    // The SHA-256 of the asset's plain bytes as the signed manifest lists it (the bytes were
    // checked against it when read). In editor simulation, which has no signed manifest, it is
    // the digest of the authoring file as read.
    const Engine::Sha256::Digest& Sha256Digest() const { return sha256_; }
    std::string Sha256Hex() const { return Engine::Hex::Encode(sha256_); }

  private:
    std::string location_, bundleName_, filePath_;
    std::vector<uint8_t> data_;
    std::shared_ptr<const Engine::MemoryFile> file_;
    Engine::Sha256::Digest sha256_;
};

}  // namespace Assets
