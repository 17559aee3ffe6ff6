/*
 * Makes and applies zstd frames that encode a new manifest file against an older manifest's body,
 * so both directions need the same base bytes.
 */
#include "platform/assets/ManifestDelta.h"

#include "platform/assets/ZstdDecoder.h"
#include "platform/assets/ZstdEncoder.h"

namespace Assets {

std::vector<uint8_t> ManifestDelta::Make(std::span<const uint8_t> target, std::span<const uint8_t> baseBody,
                                         int level, unsigned threads) {
    return ZstdEncoder(level, threads).Encode(target, baseBody);
}

AssetStatus ManifestDelta::Apply(std::span<const uint8_t> delta, std::span<const uint8_t> baseBody,
                                 uint64_t targetSize, const std::string& what, std::vector<uint8_t>& out) {
    // The window follows from the base and target sizes, not from the delta, so one beyond the
    // limit is refused before memory is reserved or anything decoded.
    unsigned window = ZstdEncoder::WindowLogFor(baseBody.size(), targetSize);
    if (window > ZstdDecoder::kMaxWindowLog)
        return AssetStatus::Error(AssetErrorKind::Damaged, what + " would need a window beyond the limit");
    ZstdDecoder decoder(targetSize, baseBody, window, what);
    out.clear();
    out.reserve(static_cast<size_t>(targetSize));
    auto fed = decoder.Feed(delta, [&](std::span<const uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return AssetStatus{};
    });
    // On this and the later errors `out` may hold part of the file, so callers must use it only on
    // success.
    if (!fed) return fed;
    if (auto finished = decoder.Finish(); !finished) return finished;
    // With targetSize 1000, a frame that yields 990 bytes ends here as Damaged.
    if (out.size() != targetSize)
        return AssetStatus::Error(AssetErrorKind::Damaged,
                                  what + " gives " + std::to_string(out.size()) + " bytes, not the " +
                                      std::to_string(targetSize) + " of the version file's manifest");
    return {};
}

}  // namespace Assets
