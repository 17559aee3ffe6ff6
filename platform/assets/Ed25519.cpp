/*
 * Turns PEM text and raw key bytes into short-lived OpenSSL key objects, and generates, signs and
 * verifies with them. Private keys enter through ReadPrivate, which signing and public key
 * derivation share, and the public half leaves as hex through RawPublicHex. Each OpenSSL handle
 * sits in a unique_ptr, so a throw halfway still frees it. Private key failures throw AssetError,
 * while Verify and ParsePublicKey answer false or nullopt.
 */
#include "platform/assets/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "platform/assets/AssetError.h"
#include "platform/engine/Hex.h"

namespace Assets {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey ReadPrivate(const std::string& pem) {
    // The BIO reads pem's own memory without copying it, so the string must outlive the BIO.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A key of another type, such as RSA, also parses, so the type needs its own check; text that
    // does not parse leaves key null.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        throw AssetError("not an Ed25519 private key in PEM form");
    return key;
}

std::string RawPublicHex(EVP_PKEY* key) {
    Ed25519::PublicKey raw{};
    size_t n = raw.size();
    // n goes in as the buffer's capacity and comes back as the bytes written.
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &n) != 1 || n != raw.size())
        throw AssetError("cannot read the Ed25519 public key");
    return Engine::Hex::Encode(raw);
}

}  // namespace

using PublicKey = Ed25519::PublicKey;

Ed25519::KeyPair Ed25519::Generate() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) throw AssetError("Ed25519 key generation failed");
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw AssetError("cannot write the Ed25519 private key");
    char* data = nullptr;
    // The pointer leads into the BIO's memory with no terminating zero, so the text is copied by
    // length while bio lives.
    long len = BIO_get_mem_data(bio.get(), &data);
    KeyPair kp;
    kp.privatePem.assign(data, static_cast<size_t>(len));
    kp.publicHex = RawPublicHex(key.get());
    return kp;
}

std::string Ed25519::PublicHexOf(const std::string& privatePem) {
    return RawPublicHex(ReadPrivate(privatePem).get());
}

Ed25519::Signature Ed25519::Sign(const std::string& privatePem, std::span<const uint8_t> message) {
    Pkey key = ReadPrivate(privatePem);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Signature sig{};
    size_t n = sig.size();
    // The digest is null because Ed25519 does its own hashing; it signs the message in one call,
    // not in pieces.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &n, message.data(), message.size()) != 1 || n != sig.size())
        throw AssetError("Ed25519 signing failed");
    return sig;
}

bool Ed25519::Verify(const PublicKey& key, std::span<const uint8_t> message, const Signature& sig) {
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // The result is 1 for a match, 0 for a mismatch and possibly negative for an error, so only a
    // comparison with 1 keeps errors from reading as true.
    return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), message.data(), message.size()) == 1;
}

std::optional<PublicKey> Ed25519::ParsePublicKey(std::string_view hex) {
    auto bytes = Engine::Hex::Decode(hex);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    PublicKey k{};
    std::copy(bytes->begin(), bytes->end(), k.begin());
    return k;
}

}  // namespace Assets
