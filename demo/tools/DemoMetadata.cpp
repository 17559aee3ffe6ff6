// launcher-metadata OUT_FOLDER NAME...
// launcher-metadata OUT_FOLDER --settings SETTINGS.json
// Writes the supplementary metadata record of each resident module NAME (e.g. "CoreLib.dll") to
// OUT_FOLDER/NAME.bytes, as the game build does for its own; with --settings, the records that
// the launch settings' MetadataForAOTAssemblies names (its default list when the member is absent).
// The digests stand for the resident code items the record covers; they are derived from the name
// so that a build is reproducible.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "libbase/SettingAsset.h"
#include "platform/engine/Sha256.h"
#include "platform/hotcode/AotMetadata.h"

namespace {

std::vector<std::string> NamesInSettings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    Qor::SettingAsset settings;
    try {
        Engine::FromJson(Engine::Json::parse(text.str()), settings);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    return settings.MetadataForAOTAssemblies;
}

bool Write(const std::filesystem::path& out, const std::string& name) {
    std::string module = name.size() > 4 && name.ends_with(".dll") ? name.substr(0, name.size() - 4) : name;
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
        std::cerr << "launcher-metadata: cannot write " << (out / (name + ".bytes")) << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::string(argv[2]) == "--settings" && argc != 4)) {
        std::cerr << "usage: launcher-metadata OUT_FOLDER NAME...\n"
                     "       launcher-metadata OUT_FOLDER --settings SETTINGS.json\n";
        return 2;
    }
    std::filesystem::path out(argv[1]);
    std::vector<std::string> names;
    try {
        if (std::string(argv[2]) == "--settings")
            names = NamesInSettings(argv[3]);
        else
            names.assign(argv + 2, argv + argc);
        std::filesystem::create_directories(out);
    } catch (const std::exception& e) {
        std::cerr << "launcher-metadata: " << e.what() << "\n";
        return 1;
    }
    for (const auto& name : names) {
        // A record name becomes a file name: nothing that leaves the folder.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            std::cerr << "launcher-metadata: not a module name: '" << name << "'\n";
            return 1;
        }
        if (!Write(out, name)) return 1;
    }
    return 0;
}
