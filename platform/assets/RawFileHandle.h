#pragma once
// The bytes of one raw file (an asset loaded whole), as ResourcePackage::ReadRawFile returns
// it. A plain value owned by the caller; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Assets {

class RawFileHandle {
  public:
    RawFileHandle(std::string location, std::string bundleName, std::string filePath,
                  std::vector<uint8_t> data)
        : location_(std::move(location)),
          bundleName_(std::move(bundleName)),
          filePath_(std::move(filePath)),
          data_(std::move(data)) {}

    const std::vector<uint8_t>& GetRawFileData() const { return data_; }
    std::string GetRawFileText() const { return std::string(data_.begin(), data_.end()); }
    const std::string& Location() const { return location_; }
    const std::string& BundleName() const { return bundleName_; }
    // The file the bytes came from (cache, built-in folder or authoring folder).
    const std::string& GetRawFilePath() const { return filePath_; }

  private:
    std::string location_, bundleName_, filePath_;
    std::vector<uint8_t> data_;
};

}  // namespace Assets
