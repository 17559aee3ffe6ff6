#include "platform/assets/SignedFile.h"

#include <cstring>

#include "platform/assets/AssetError.h"

namespace Assets {

namespace {
constexpr char kMagic[8] = {'Q', 'S', 'I', 'G', 'N', 'E', 'D', '1'};
constexpr size_t kHeader = 20;
constexpr size_t kSig = 64;
}  // namespace

std::vector<uint8_t> SignedFile::Seal(Kind kind, std::span<const uint8_t> body,
                                      const std::string& privatePem) {
    std::vector<uint8_t> out(kHeader);
    std::memcpy(out.data(), kMagic, 8);
    out[8] = static_cast<uint8_t>(kind);
    uint64_t len = body.size();
    for (int i = 0; i < 8; ++i) out[12 + i] = static_cast<uint8_t>(len >> (8 * i));
    out.insert(out.end(), body.begin(), body.end());
    auto sig = Ed25519::Sign(privatePem, out);
    out.insert(out.end(), sig.begin(), sig.end());
    return out;
}

std::vector<uint8_t> SignedFile::Open(Kind kind, std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                                      const std::string& what) {
    auto body = OpenInPlace(kind, file, key, what);
    return std::vector<uint8_t>(body.begin(), body.end());
}

std::span<const uint8_t> SignedFile::OpenInPlace(Kind kind, std::span<const uint8_t> file,
                                                 const Ed25519::PublicKey& key, const std::string& what) {
    if (file.size() < kHeader + kSig || std::memcmp(file.data(), kMagic, 8) != 0)
        throw AssetError(what + " is not a signed pack file");
    if (file[8] != static_cast<uint8_t>(kind)) throw AssetError(what + " is a signed file of another kind");
    uint64_t len = 0;
    for (int i = 0; i < 8; ++i) len |= static_cast<uint64_t>(file[12 + i]) << (8 * i);
    if (len != file.size() - kHeader - kSig) throw AssetError(what + " is truncated or has trailing bytes");
    Ed25519::Signature sig{};
    std::memcpy(sig.data(), file.data() + file.size() - kSig, kSig);
    if (!Ed25519::Verify(key, file.first(file.size() - kSig), sig))
        throw AssetError(what + " has a bad signature");
    return file.subspan(kHeader, file.size() - kHeader - kSig);
}

}  // namespace Assets
