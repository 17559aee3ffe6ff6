// The obfuscated JSON load of a local data file: any file content either loads (or gives null) or is
// refused with Engine::RecordError; the XOR itself undoes itself.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzRecords.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/ResourcePath.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace {
std::filesystem::path Folder() {
    // Runs on the first call only, so every input in the process shares one folder.
    static const std::filesystem::path folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-xor-XXXXXX").string();
        // mkdtemp replaces the X's in place, so from here on tmpl holds the name of the created
        // folder.
        if (!mkdtemp(tmpl.data())) std::abort();
        Engine::Log::setEcho(false);
        Engine::Application::setPersistentDataFolder(tmpl);
        // Must follow the change of the persistent folder, which it is to pick up.
        Qor::LocalData::ResourcePath::Refresh();
        return std::filesystem::path(tmpl);
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qor::LocalData::LocalDataUtils;
    std::filesystem::path folder = Folder();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string twice = bytes;
    LocalDataUtils::DecryptBytesSimple(LocalDataUtils::EncryptBytesSimple(twice));
    if (twice != bytes) std::abort();

    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the load. Truncation keeps the tail of a longer earlier input out.
    std::ofstream(folder / "Everything.json", std::ios::binary | std::ios::trunc) << bytes;
    LocalDataUtils::UseEncrypt(true);
    try {
        // The result is ignored, as null is an accepted outcome.
        LocalDataUtils::LoadFromFile<FuzzData::Everything>();
    } catch (const Engine::RecordError&) {
    }
    return 0;
}
