// A compressed bundle as it arrives: one zstd frame, decoded piece by piece and straight into one
// buffer, under a cap on its output. Both ways must agree, neither may give more than the cap, and
// the whole-output buffer ends at an inaccessible page, so a write past it faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "GuardedBuffer.h"
#include "platform/assets/ZstdDecoder.h"

namespace {
constexpr uint64_t kCap = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks how the frame is cut into pieces, as a network would.
    size_t piece = 1 + (data[0] % 64) * 97;
    std::span<const uint8_t> frame(data + 1, size - 1);

    Assets::ZstdDecoder pieces(kCap, {}, 20);
    std::vector<uint8_t> out;
    auto sink = [&](std::span<const uint8_t> p) {
        if (p.size() > Assets::ZstdDecoder::kPieceBytes) __builtin_trap();
        out.insert(out.end(), p.begin(), p.end());
        return Assets::AssetStatus{};
    };
    bool piecesOk = true;
    for (size_t at = 0; at < frame.size() && piecesOk; at += piece)
        piecesOk = pieces.Feed(frame.subspan(at, std::min(piece, frame.size() - at)), sink).ok();
    piecesOk = piecesOk && pieces.Finish().ok();
    if (out.size() > kCap || pieces.produced() > kCap) __builtin_trap();

    GuardedBuffer whole(kCap, GuardedBuffer::Side::After);
    Assets::ZstdDecoder into(kCap, {}, 20, "fuzzed frame", whole.bytes());
    bool intoOk = true;
    for (size_t at = 0; at < frame.size() && intoOk; at += piece) {
        auto in = frame.subspan(at, std::min(piece, frame.size() - at));
        intoOk = into.DecodeWhole(in).ok() && in.empty();
    }
    intoOk = intoOk && into.Finish().ok();
    if (into.produced() > kCap) __builtin_trap();
    if (piecesOk != intoOk) __builtin_trap();
    if (piecesOk && (into.produced() != out.size() ||
                     (!out.empty() && std::memcmp(whole.bytes().data(), out.data(), out.size()) != 0)))
        __builtin_trap();
    return 0;
}
