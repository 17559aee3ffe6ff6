// The signed envelope of version files and manifests, as a device reads it from a server. The key
// is that of the seed corpus, so that intact files reach the end of the check.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/AssetError.h"
#include "platform/assets/SignedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto key =
        *Assets::Ed25519::ParsePublicKey("9239183ceadf6605fe966d6b59c68f09d546a4073b3d1375e057fe932ce224a4");
    std::span<const uint8_t> file(data, size);
    for (auto kind : {Assets::SignedFile::Kind::Version, Assets::SignedFile::Kind::Manifest}) {
        try {
            Assets::SignedFile::Open(kind, file, key, "fuzzed file");
        } catch (const Assets::AssetError&) {
        }
    }
    return 0;
}
