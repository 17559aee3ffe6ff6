#pragma once
// The bytes of one raw file (an asset loaded whole), as ResourcePackage::ReadRawFile returns
// it, with the SHA-256 that the package's signed manifest gives for them. A plain value owned by
// the caller; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Hex.h"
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

    const std::vector<uint8_t>& GetRawFileData() const { return data_; }
    std::string GetRawFileText() const { return std::string(data_.begin(), data_.end()); }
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
    Engine::Sha256::Digest sha256_;
};

}  // namespace Assets
