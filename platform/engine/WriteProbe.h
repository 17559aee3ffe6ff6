#pragma once
// Whether the launcher can really write a folder before it relies on it: a read-only mount, a full
// disk or a folder owned by someone else pass every check of names and permission bits and only
// fail at the first write (for root, permission bits say nothing at all). Any thread; the host
// checks its folders with it before boot.
#include <filesystem>

namespace Engine {

class WriteProbe {
  public:
    // Writes a small file into `folder`, syncs it to the disk and removes it again. Throws
    // std::runtime_error with the folder and the system's reason when any step fails. REQUIRES: the
    // folder exists.
    static void Check(const std::filesystem::path& folder);
};

}  // namespace Engine
