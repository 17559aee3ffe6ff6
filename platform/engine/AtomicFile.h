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
    // file is then left as it was.
    static void Write(const std::filesystem::path& path, std::string_view bytes);
    // Reads the whole file; throws std::runtime_error when it cannot.
    static std::string Read(const std::filesystem::path& path);
};

}  // namespace Engine
