#pragma once
// The signed envelope of the version file and the manifest:
//   "QSIGNED1" | kind (1 byte) | 3 zero bytes | body length (u64 LE) | body | Ed25519 signature (64)
// The signature covers everything before it, so a body cannot be passed off as the other kind.
// Stateless; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Ed25519.h"

namespace Assets {

class SignedFile {
  public:
    enum class Kind : uint8_t { Version = 1, Manifest = 2 };

    static std::vector<uint8_t> Seal(Kind kind, std::span<const uint8_t> body, const std::string& privatePem);
    // The body of a file whose envelope and signature check out; throws AssetError (naming `what`,
    // e.g. "version file of DefaultPackage") when the envelope is malformed, of another kind, or the
    // signature is not the key's.
    static std::vector<uint8_t> Open(Kind kind, std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                                     const std::string& what);
    // The same checks; the body is returned as the part of `file` it is (no copy), valid as long
    // as `file`'s bytes.
    static std::span<const uint8_t> OpenInPlace(Kind kind, std::span<const uint8_t> file,
                                                const Ed25519::PublicKey& key, const std::string& what);
};

}  // namespace Assets
