// The table at the start of a bundle's content, read when a raw file is loaded.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/AssetError.h"
#include "platform/assets/BundleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> content(data, size);
    try {
        auto table = Assets::BundleArchive::ReadTable(content, "fuzzed bundle");
        for (auto& e : table) {
            auto bytes = Assets::BundleArchive::Extract(content, e.path, "fuzzed bundle");
            if (bytes.size() > size) __builtin_trap();
        }
    } catch (const Assets::AssetError&) {
    }
    return 0;
}
