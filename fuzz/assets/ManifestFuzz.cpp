// The binary body of a manifest, as it comes out of a signed envelope.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/AssetError.h"
#include "platform/assets/PackageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto m = Assets::PackageManifest::ParseBody(std::span<const uint8_t>(data, size), "fuzzed manifest");
        // A body that is accepted is written back byte for byte, and every lookup stays in range.
        if (m.Body() != std::vector<uint8_t>(data, data + size)) __builtin_trap();
        for (auto& a : m.assets)
            if (m.FindAsset(a.path) != &a || a.bundle >= m.bundles.size()) __builtin_trap();
        m.BundlesForTags(m.tags);
    } catch (const Assets::AssetError&) {
    }
    return 0;
}
