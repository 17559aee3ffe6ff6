#pragma once
// Where this copy of the launcher keeps its own read-only data (the loading page's layouts and
// fonts, the Java classes of the desktop JNI face): the data folder at a fixed place relative to
// the folder of the engine library, as laid out both by the build (build/lib, build/share/launcher)
// and by an installation (<prefix>/lib, <prefix>/share/launcher). No absolute path of the machine
// that built it is compiled in, so an installed prefix can be moved or copied to another machine.
#include <filesystem>

namespace Engine {

class InstallFolders {
  public:
    // The data folder, absolute and without symbolic links in the library's part of it. It is
    // worked out once and may be called from any thread. The folder is not checked to exist.
    static const std::filesystem::path& DataFolder();
};

}  // namespace Engine
