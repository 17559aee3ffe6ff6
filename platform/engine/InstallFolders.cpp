#include "platform/engine/InstallFolders.h"

#include "platform/engine/SharedLibrary.h"

#ifndef LAUNCHER_DATA_FROM_LIBDIR
#define LAUNCHER_DATA_FROM_LIBDIR "../share/launcher"
#endif

namespace Engine {

const std::filesystem::path& InstallFolders::DataFolder() {
    static const std::filesystem::path folder =
        (std::filesystem::path(SharedLibrary::Folder()) / LAUNCHER_DATA_FROM_LIBDIR).lexically_normal();
    return folder;
}

}  // namespace Engine
