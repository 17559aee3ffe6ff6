#pragma once
// Ed25519 signatures over OpenSSL: key generation, signing with a PEM private key, verification
// with a raw 32-byte public key. The public key travels as 64 hex digits (a launch setting); the
// private key stays in a PEM file that only the build machine has. Stateless; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Assets {

class Ed25519 {
  public:
    using PublicKey = std::array<uint8_t, 32>;
    using Signature = std::array<uint8_t, 64>;

    struct KeyPair {
        std::string privatePem;  // PKCS#8 PEM text
        std::string publicHex;   // 64 hex digits
    };

    static KeyPair Generate();
    // Throws AssetError when the PEM text is not an Ed25519 private key.
    static Signature Sign(const std::string& privatePem, std::span<const uint8_t> message);
    static std::string PublicHexOf(const std::string& privatePem);
    static bool Verify(const PublicKey& key, std::span<const uint8_t> message, const Signature& sig);
    // nullopt unless the text is exactly 64 hex digits.
    static std::optional<PublicKey> ParsePublicKey(std::string_view hex);
};

}  // namespace Assets
