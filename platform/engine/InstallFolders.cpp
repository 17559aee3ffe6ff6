#include "platform/engine/InstallFolders.h"

#include <dlfcn.h>

#ifndef LAUNCHER_DATA_FROM_LIBDIR
#define LAUNCHER_DATA_FROM_LIBDIR "../share/launcher"
#endif

namespace Engine {

namespace {

std::filesystem::path LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&InstallFolders::DataFolder), &info) && info.dli_fname) {
        std::error_code ec;
        auto file = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) return file.parent_path();
    }
    // Not reachable for a loaded shared library; the working folder keeps the answer usable.
    return std::filesystem::current_path();
}

}  // namespace

const std::filesystem::path& InstallFolders::DataFolder() {
    static const std::filesystem::path folder =
        (LibraryFolder() / LAUNCHER_DATA_FROM_LIBDIR).lexically_normal();
    return folder;
}

}  // namespace Engine
