#pragma once
// A manifest delta: the plain signed manifest file of a new version as one zstd frame made against
// the body of an older version's manifest (its reference), which a device that holds that older
// manifest turns back into the new file for a fraction of the compressed manifest's bytes (a
// manifest is mostly random digests, which compression cannot shrink but a reference can). The
// version file lists each delta with the base it starts from (version and SHA-256 of its body) and
// the delta's own size and SHA-256; the result is checked as a fetched plain manifest is (the
// version file's size and SHA-256, then the signature). Stateless; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetStatus.h"

namespace Assets {

class ManifestDelta {
  public:
    // The delta of `target` (a plain manifest file) against `baseBody`, at zstd `level` on `threads`
    // threads. Throws AssetError when zstd refuses.
    static std::vector<uint8_t> Make(std::span<const uint8_t> target, std::span<const uint8_t> baseBody,
                                     int level, unsigned threads);
    // The file a delta gives against `baseBody`, at most `targetSize` bytes (the signed size of the
    // plain manifest) and exactly that many; an error (kind Damaged) when the frame is damaged, made
    // against another base, or gives any other length. `what` names the delta in the error.
    static AssetStatus Apply(std::span<const uint8_t> delta, std::span<const uint8_t> baseBody,
                             uint64_t targetSize, const std::string& what, std::vector<uint8_t>& out);
};

}  // namespace Assets
