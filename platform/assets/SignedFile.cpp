/*
 * Packs a body into a signed envelope and checks and unpacks such envelopes again. Both sealing
 * calls lay out a header and the stored bytes, then end in one helper that appends a signature
 * over all of it. Reading goes through OpenEnvelope, which returns views into the caller's file
 * only after the signature has verified. Open and OpenInPlace take the plain form from it, while
 * Body turns an envelope of either form into its own copy of the bytes.
 */
#include "platform/assets/SignedFile.h"

#include <algorithm>
#include <cstring>

#include "platform/assets/AssetError.h"
#include "platform/assets/ZstdDecoder.h"
#include "platform/assets/ZstdEncoder.h"

namespace Assets {

namespace {
constexpr char kMagic[8] = {'Q', 'S', 'I', 'G', 'N', 'E', 'D', '1'};
// Magic at 0 to 7, kind at 8, storage form at 9, two zero bytes, then the stored length at 12 to
// 19.
constexpr size_t kHeader = 20;
// The plain header followed by the decompressed length at 20 to 27.
constexpr size_t kCompressedHeader = 28;
constexpr size_t kSig = 64;
constexpr uint8_t kZstd = 1;

// Shifts fix the byte order whatever the host's: 258 is written as 2, 1 and six zeros. `out` must
// already reach `at` + 8.
void PutU64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetU64(std::span<const uint8_t> in, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[at + i]) << (8 * i);
    return v;
}

std::vector<uint8_t> Signed(std::vector<uint8_t> out, const std::string& privatePem) {
    auto sig = Ed25519::Sign(privatePem, out);
    out.insert(out.end(), sig.begin(), sig.end());
    return out;
}

}  // namespace

std::vector<uint8_t> SignedFile::Seal(Kind kind, std::span<const uint8_t> body,
                                      const std::string& privatePem) {
    // The vector starts zeroed, so byte 9 stays 0, which OpenEnvelope reads as the plain form.
    std::vector<uint8_t> out(kHeader);
    std::memcpy(out.data(), kMagic, 8);
    out[8] = static_cast<uint8_t>(kind);
    PutU64(out, 12, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return Signed(std::move(out), privatePem);
}

std::vector<uint8_t> SignedFile::SealCompressed(Kind kind, std::span<const uint8_t> body,
                                                const std::string& privatePem, int level, unsigned threads) {
    // With workers the output is the same however many there are (not so without any).
    auto frame = ZstdEncoder(level, std::max(1u, threads)).Encode(body);
    std::vector<uint8_t> out(kCompressedHeader);
    std::memcpy(out.data(), kMagic, 8);
    out[8] = static_cast<uint8_t>(kind);
    out[9] = kZstd;
    size_t n = frame.size();
    out.insert(out.end(), frame.begin(), frame.end());
    // The length at 12 counts the frame, not the body, because OpenEnvelope compares it with the
    // file's size.
    PutU64(out, 12, n);
    PutU64(out, 20, body.size());
    return Signed(std::move(out), privatePem);
}

SignedFile::Envelope SignedFile::OpenEnvelope(Kind kind, std::span<const uint8_t> file,
                                              const Ed25519::PublicKey& key, const std::string& what) {
    // At least 84 bytes are needed, which also keeps the reads of bytes 8, 9 and 12 to 19 below
    // inside the file.
    if (file.size() < kHeader + kSig || std::memcmp(file.data(), kMagic, 8) != 0)
        throw AssetError(what + " is not a signed pack file");
    if (file[8] != static_cast<uint8_t>(kind)) throw AssetError(what + " is a signed file of another kind");
    if (file[9] != 0 && file[9] != kZstd) throw AssetError(what + " is stored in an unknown way");
    Envelope e;
    e.compressed = file[9] == kZstd;
    size_t header = e.compressed ? kCompressedHeader : kHeader;
    // The compressed header is 8 bytes longer, so a 90-byte file passes the first check but not
    // this one, which wants 92. Without it the subtraction below would wrap around.
    if (file.size() < header + kSig) throw AssetError(what + " is truncated or has trailing bytes");
    uint64_t len = GetU64(file, 12);
    // The length must match exactly: a plain file of 100 bytes has to state 16.
    if (len != file.size() - header - kSig) throw AssetError(what + " is truncated or has trailing bytes");
    Ed25519::Signature sig{};
    std::memcpy(sig.data(), file.data() + file.size() - kSig, kSig);
    // The fields read so far have only led to refusals; nothing is handed out before this passes.
    if (!Ed25519::Verify(key, file.first(file.size() - kSig), sig))
        throw AssetError(what + " has a bad signature");
    e.stored = file.subspan(header, len);
    e.bodySize = e.compressed ? GetU64(file, 20) : len;
    return e;
}

std::vector<uint8_t> SignedFile::Open(Kind kind, std::span<const uint8_t> file, const Ed25519::PublicKey& key,
                                      const std::string& what) {
    auto body = OpenInPlace(kind, file, key, what);
    return std::vector<uint8_t>(body.begin(), body.end());
}

std::span<const uint8_t> SignedFile::OpenInPlace(Kind kind, std::span<const uint8_t> file,
                                                 const Ed25519::PublicKey& key, const std::string& what) {
    auto e = OpenEnvelope(kind, file, key, what);
    if (e.compressed) throw AssetError(what + " is compressed where a plain file is expected");
    return e.stored;
}

std::vector<uint8_t> SignedFile::Body(const Envelope& e, const std::string& what) {
    if (!e.compressed) return std::vector<uint8_t>(e.stored.begin(), e.stored.end());
    // Room for the signed length and no more: a frame that would give more fails here.
    std::vector<uint8_t> out(e.bodySize);
    ZstdDecoder decoder(e.bodySize, {}, 27, what);
    auto in = e.stored;
    size_t n = 0;
    decoder.Decode(in, out, n).ThrowIfError();
    decoder.Finish().ThrowIfError();
    // `out` started as zeros, so a frame that gives too little would otherwise leave a zero tail
    // that looks like content.
    if (n != e.bodySize) throw AssetError(what + " does not decompress to its signed length");
    return out;
}

}  // namespace Assets
