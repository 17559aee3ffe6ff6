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
        if (m.ToDraft().Body() != std::vector<uint8_t>(data, data + size)) __builtin_trap();
        for (uint32_t i = 0; i < m.assets().size(); ++i) {
            auto a = m.assets()[i];
            auto found = m.FindAsset(a.path);
            if (!found || found->path != a.path || found->bundle != a.bundle || found->sha256 != a.sha256 ||
                a.bundle >= m.bundles().size())
                __builtin_trap();
        }
        for (uint32_t i = 0; i < m.bundles().size(); ++i)
            if (m.FindBundleIndex(m.bundles()[i].name) != i) __builtin_trap();
        size_t listed = 0;
        for (uint32_t i = 0; i < m.bundles().size(); ++i)
            for (uint32_t a : m.bundles()[i].assets) {
                if (a >= m.assets().size() || m.assets()[a].bundle != i) __builtin_trap();
                ++listed;
            }
        if (listed != m.assets().size()) __builtin_trap();
        m.BundlesForTags(m.tags);
    } catch (const Assets::AssetError&) {
    }
    return 0;
}
