// The pack description (JSON) that respack and the editor simulation read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/assets/AssetError.h"
#include "platform/assets/PackDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto d = Assets::PackDescription::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                                "fuzzed pack description");
        // An accepted description has an offset of at most 1048576 (1 << 20), and a stream key
        // that is either absent or nonzero.
        if (d.scrambleOffset > (1u << 20) || (d.streamKey && *d.streamKey == 0)) __builtin_trap();
        // Runs each accepted pattern against one fixed path. The result is dropped, since only a
        // crash or a hang counts here.
        for (auto& b : d.bundles)
            for (auto& p : b.patterns) Assets::PackDescription::Matches(p, "Assets/UI/a.png");
    } catch (const Assets::AssetError&) {
    }
    return 0;
}
