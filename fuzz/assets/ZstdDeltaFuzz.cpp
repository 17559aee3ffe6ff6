// A delta as it arrives: one zstd frame decoded against a reference (the base bundle the device
// holds), under a cap on its output. The reference lies against an inaccessible page, once after
// it and once before it, so a read outside it on either side faults; the output buffer ends at
// one. Input: u16 reference length, the reference, the frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "GuardedBuffer.h"
#include "platform/assets/ZstdDecoder.h"

namespace {
constexpr uint64_t kCap = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t refSize = std::min<size_t>(size - 2, data[0] | (size_t(data[1]) << 8));
    std::span<const uint8_t> refBytes(data + 2, refSize);
    std::span<const uint8_t> frame(data + 2 + refSize, size - 2 - refSize);

    // Piece by piece against a reference guarded after it.
    GuardedBuffer after(refBytes, GuardedBuffer::Side::After);
    Assets::ZstdDecoder pieces(kCap, after.bytes(), 20);
    uint64_t total = 0;
    auto sink = [&](std::span<const uint8_t> p) {
        total += p.size();
        return Assets::AssetStatus{};
    };
    bool ok = pieces.Feed(frame, sink).ok() && pieces.Finish().ok();
    if (total > kCap || pieces.produced() > kCap) __builtin_trap();

    // Into one buffer against a reference guarded before it.
    GuardedBuffer before(refBytes, GuardedBuffer::Side::Before);
    GuardedBuffer whole(kCap, GuardedBuffer::Side::After);
    Assets::ZstdDecoder into(kCap, before.bytes(), 20, "fuzzed delta", whole.bytes());
    auto in = frame;
    bool intoOk = into.DecodeWhole(in).ok() && into.Finish().ok();
    if (into.produced() > kCap || ok != intoOk || (ok && into.produced() != total)) __builtin_trap();
    return 0;
}
