// The body of a version file (JSON), as it comes out of a signed envelope.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/AssetError.h"
#include "platform/assets/VersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto v = Assets::VersionFile::ParseBody(std::span<const uint8_t>(data, size), "fuzzed version file");
        // What was read must write out and read back the same.
        auto again = Assets::VersionFile::ParseBody(v.Body(), "rewritten version file");
        if (again.version != v.version || again.publication != v.publication ||
            again.manifestSize != v.manifestSize || again.manifestSha256 != v.manifestSha256)
            __builtin_trap();
    } catch (const Assets::AssetError&) {
    }
    return 0;
}
