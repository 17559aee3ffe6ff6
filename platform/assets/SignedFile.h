#pragma once
// The signed envelope of the version file and the manifest:
//   "QSIGNED1" | kind (1 byte) | 3 zero bytes | body length (u64 LE) | body | Ed25519 signature (64)
// and its compressed form, which only readers of this build know (older ones never fetch it):
//   "QSIGNED1" | kind | 1 | 2 zero bytes | stored length (u64) | body length (u64) | zstd frame |
//   signature (64)
// The signature covers everything before it, so a body cannot be passed off as the other kind, and
// a compressed file is checked, with the body length it promises, before one byte is decompressed.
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
    // The compressed form of the same body (zstd at `level`, on `threads` threads).
    static std::vector<uint8_t> SealCompressed(Kind kind, std::span<const uint8_t> body,
                                               const std::string& privatePem, int level = 19,
                                               unsigned threads = 1);

    // A checked envelope: `stored` is the body (plain) or its zstd frame (compressed), as the part
    // of the file it is; `bodySize` is the body's length, signed with it.
    struct Envelope {
        std::span<const uint8_t> stored;
        bool compressed = false;
        uint64_t bodySize = 0;
    };
    // Checks the envelope and the signature of either form; throws AssetError (naming `what`, e.g.
    // "version file of DefaultPackage") when the envelope is malformed, of another kind, or the
    // signature is not the key's. Nothing is decompressed.
    static Envelope OpenEnvelope(Kind kind, std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                                 const std::string& what);
    // The body of a plain file whose envelope and signature check out (a compressed one is refused).
    static std::vector<uint8_t> Open(Kind kind, std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                                     const std::string& what);
    // The same checks; the body is returned as the part of `file` it is (no copy), valid as long
    // as `file`'s bytes.
    static std::span<const uint8_t> OpenInPlace(Kind kind, std::span<const uint8_t> file,
                                                const Ed25519::PublicKey& key, const std::string& what);
    // The whole body of an envelope, decompressed if need be; throws AssetError when the frame is
    // damaged or does not give exactly the signed length.
    static std::vector<uint8_t> Body(const Envelope& e, const std::string& what);

    // The bytes an envelope of either form adds around its stored bytes.
    static constexpr size_t kPlainOverhead = 20 + 64;
    static constexpr size_t kCompressedOverhead = 28 + 64;
};

}  // namespace Assets
