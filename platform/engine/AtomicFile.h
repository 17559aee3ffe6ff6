#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the temporary file is renamed over the target.
#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

class AtomicFile {
  public:
    // Throws std::runtime_error (with the path and the system's reason) when any step fails; the old
    // file is then left as it was. `mode` is the new file's permission bits (less the umask), given
    // from its creation on.
    static void Write(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644);

    // Write in three steps, for callers that take the slow part ahead and the quick one later:
    // Stage writes and flushes the bytes to a new temporary file beside `path` and returns its name
    // (nothing else changes); Commit renames a staged file over `path` (the one step that cannot
    // leave a half-written file, and no wait on the disk); SyncFolder makes such renames in `folder`
    // durable. A staged file that is never committed is removed with Discard. All throw
    // std::runtime_error as Write does, removing the staged file when Commit fails.
    static std::filesystem::path Stage(const std::filesystem::path& path, std::string_view bytes,
                                       unsigned mode = 0644);
    static void Commit(const std::filesystem::path& staged, const std::filesystem::path& path);
    static void SyncFolder(const std::filesystem::path& folder);
    static void Discard(const std::filesystem::path& staged) noexcept;
    // How the names of the files staged for `path` begin (beside it, hidden): leftovers of a killed
    // process can be told by it.
    static std::string StagedPrefix(const std::filesystem::path& path);
    // Reads the whole file; throws std::runtime_error when it cannot.
    static std::string Read(const std::filesystem::path& path);
};

}  // namespace Engine
