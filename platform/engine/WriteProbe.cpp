#include "platform/engine/WriteProbe.h"

#include <string>

#include "platform/engine/AtomicFile.h"

namespace Engine {

void WriteProbe::Check(const std::filesystem::path& folder) {
    // One block: a disk that cannot take a block cannot take a saved record either.
    const std::string block(4096, '\0');
    AtomicFile::Discard(AtomicFile::Stage(folder / "launcher-write-probe", block));
}

std::future<void> WriteProbe::Start(const std::filesystem::path& folder) {
    return std::async(std::launch::async, [folder] { Check(folder); });
}

}  // namespace Engine
