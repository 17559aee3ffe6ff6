// demo_metadata OUT_FOLDER NAME...: writes the supplementary metadata record of each resident
// module NAME (e.g. "CoreLib.dll") to OUT_FOLDER/NAME.bytes, as the game build does for its own.
// The digests stand for the resident code items the record covers; the demo derives them from the
// name so that a build is reproducible.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/engine/Sha256.h"
#include "platform/hotcode/AotMetadata.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: demo_metadata OUT_FOLDER NAME...\n";
        return 2;
    }
    std::filesystem::path out(argv[1]);
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        std::string module =
            name.size() > 4 && name.ends_with(".dll") ? name.substr(0, name.size() - 4) : name;
        std::vector<HotCode::AotMetadata::Digest> digests;
        for (int item = 0; item < 4; ++item) {
            std::string seed = module + "#" + std::to_string(item);
            digests.push_back(
                Engine::Sha256::Of(std::span(reinterpret_cast<const uint8_t*>(seed.data()), seed.size())));
        }
        auto bytes = HotCode::AotMetadata::Encode(module, digests);
        std::ofstream file(out / (name + ".bytes"), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "demo_metadata: cannot write " << (out / (name + ".bytes")) << "\n";
            return 1;
        }
    }
    return 0;
}
