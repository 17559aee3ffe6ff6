#pragma once
// The code-module runtime: loads a game code module (a shared library) from its bytes and keeps it
// for the rest of the process. The bytes are checked against the SHA-256 that the signed manifest
// gives for them once they lie in an anonymous memory file sealed against every change (a copy
// made here, or the caller's own sealed file), and the dynamic loader maps that file. No path on disk is
// involved, so nobody can swap the code between the check and the mapping. CodeRuntime owns every CodeModule
// it returns; modules are never unloaded. Main thread only (loading runs the module's static initialisers).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/MemoryFile.h"
#include "platform/engine/Sha256.h"
#include "platform/hotcode/CodeModule.h"

namespace HotCode {

class CodeRuntime {
  public:
    // Loads the module, or returns the one already loaded from the same bytes. Throws HotCodeError
    // ModuleRejected when expectedSha256Hex is not 64 hex digits or does not match the bytes (the
    // code is then never mapped), and ModuleLoad when the loader refuses the bytes, the module has
    // no valid table, or another module of the same name is loaded.
    static const CodeModule& LoadModule(std::span<const std::uint8_t> bytes,
                                        const std::string& expectedSha256Hex);
    // The same for bytes that already lie in a sealed memory file (a large raw file of the asset
    // layer): that file is checked and mapped as it is, without a copy, and kept for the process.
    // Throws HotCodeError ModuleRejected also when the file is not sealed against every change.
    static const CodeModule& LoadModule(std::shared_ptr<const Engine::MemoryFile> file,
                                        const std::string& expectedSha256Hex);

    // The loaded module of that name (its table's module name), or null.
    static const CodeModule* FindModule(const std::string& name);
    static std::vector<const CodeModule*> Modules();

    // Lower-case hex SHA-256 of the bytes.
    static std::string Sha256Hex(std::span<const std::uint8_t> bytes);

  private:
    using Digest = Engine::Sha256::Digest;
    // The module already loaded from bytes of that digest (the bytes checked against it), or null.
    static const CodeModule* FindLoaded(std::span<const std::uint8_t> bytes, const Digest& expected);
    static void CheckDigest(const Digest& actual, const Digest& expected);
    static const CodeModule& LoadSealed(std::shared_ptr<const Engine::MemoryFile> file,
                                        const Digest& expected);
};

}  // namespace HotCode
