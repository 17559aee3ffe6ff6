#include "WriteProbe.h"

#include <string>

#include "platform/engine/AtomicFile.h"

void WriteProbe::Check(const std::filesystem::path& folder) {
    // One block: a disk that cannot take a block cannot take a saved record either.
    const std::string block(4096, '\0');
    Engine::AtomicFile::Discard(Engine::AtomicFile::Stage(folder / "launcher-write-probe", block));
}
