#pragma once
// Whether the launcher can really write a folder before it relies on it: a read-only mount, a full
// disk or a folder owned by someone else pass every check of names and permission bits and only
// fail at the first write (for root, permission bits say nothing at all). Any thread; the host
// checks its folders with it before boot.
#include <filesystem>
#include <future>

namespace Engine {

class WriteProbe {
  public:
    // Writes a small file into `folder`, syncs it to the disk and removes it again. Throws
    // std::runtime_error with the folder and the system's reason when any step fails. REQUIRES: the
    // folder exists.
    static void Check(const std::filesystem::path& folder);
    // Check on a helper thread, so that the caller's thread does not wait on the disk's sync while
    // it goes on with work that writes nothing; get() on the result waits and throws what Check
    // threw. The caller must wait for it before its first write. REQUIRES: the folder exists.
    static std::future<void> Start(const std::filesystem::path& folder);
};

}  // namespace Engine
