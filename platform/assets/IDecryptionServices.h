#pragma once
// The application's way to read scrambled bundles. The manager checks a bundle file's size and
// SHA-256 itself, then asks this service how to read the content: for offset scrambling, how many
// filler bytes come before it; for stream scrambling, a stream that unscrambles as it reads, which
// the manager positions and reads each range through in one call of the range's size (the
// stream's buffer size, GetManagedReadBufferSize(), is the service's to answer, and the manager
// does not ask it). Lent at package initialisation and kept by the package; called on the main
// thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/FileStream.h"

namespace Assets {

struct DecryptFileInfo {
    std::string BundleName;
    std::string FileLoadPath;  // the bundle file on disk (cache or built-in folder)
};

class IDecryptionServices {
  public:
    virtual ~IDecryptionServices() = default;
    virtual uint64_t LoadFromFileOffset(const DecryptFileInfo& fileInfo) = 0;
    virtual std::unique_ptr<FileStream> LoadFromStream(const DecryptFileInfo& fileInfo) = 0;
    virtual uint32_t GetManagedReadBufferSize() = 0;
};

}  // namespace Assets
