#include "platform/hotcode/CodeRuntime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "platform/engine/Hex.h"
#include "platform/engine/MemoryFile.h"
#include "platform/engine/Sha256.h"
#include "platform/engine/Trace.h"
#include "platform/hotcode/HotCodeError.h"
#include "platform/hotcode/StackText.h"

namespace HotCode {
namespace {

using Digest = Engine::Sha256::Digest;
using Kind = HotCodeError::Kind;

std::vector<std::unique_ptr<CodeModule>>& Loaded() {
    static auto* modules = new std::vector<std::unique_ptr<CodeModule>>();  // kept until exit, as the code is
    return *modules;
}

std::string ToHex(const Digest& d) {
    return Engine::Hex::Encode(d);
}

// A digest given as 64 hexadecimal digits (either case), or nullopt.
std::optional<Digest> ParseHex(const std::string& hex) {
    if (hex.size() != 64) return std::nullopt;
    auto bytes = Engine::Hex::Decode(hex);
    if (!bytes) return std::nullopt;
    Digest d{};
    std::copy(bytes->begin(), bytes->end(), d.begin());
    return d;
}

Digest DigestOf(std::span<const std::uint8_t> bytes) {
    return Engine::Sha256::Of(bytes);
}

// The memory files of the modules the loader has mapped. Kept open for the rest of the process:
// asked for a path it has loaded before, the loader hands back the object it loaded then, so a
// descriptor number (and with it the path) of a mapped module is never used again.
std::vector<std::shared_ptr<const Engine::MemoryFile>>& MappedFiles() {
    static auto* files = new std::vector<std::shared_ptr<const Engine::MemoryFile>>();
    return *files;
}

// Why the table cannot be used, or empty when it can.
std::string TableProblem(const ModuleTable& table) {
    if (table.abiVersion != kAbiVersion)
        return "its table has layout version " + std::to_string(table.abiVersion) + ", the launcher has " +
               std::to_string(kAbiVersion);
    if (!table.declarationError.empty()) return "its table is malformed: " + table.declarationError;
    if (table.moduleName.empty()) return "its table gives no module name";
    std::set<std::string> seen;
    for (auto& type : table.types) {
        if (type.fullName.empty()) return "its table has a type without a name";
        if (!seen.insert(type.fullName).second)
            return "its table declares type \"" + type.fullName + "\" twice";
        for (auto& m : type.methods) {
            if (m.name.empty()) return "type \"" + type.fullName + "\" has a method without a name";
            bool callable = m.kind == MethodKind::Static && m.shape != MethodShape::Other;
            bool hasNoArgs = m.noArgs != nullptr, hasArray = m.objectArray != nullptr;
            bool consistent =
                callable ? (m.shape == MethodShape::NoArgs ? hasNoArgs && !hasArray : hasArray && !hasNoArgs)
                         : !hasNoArgs && !hasArray;
            if (!consistent)
                return "method \"" + type.fullName + "." + m.name + "\" does not match its declared shape";
        }
    }
    return {};
}

}  // namespace

std::string CodeRuntime::Sha256Hex(std::span<const std::uint8_t> bytes) {
    return ToHex(DigestOf(bytes));
}

const CodeModule& CodeRuntime::LoadModule(std::span<const std::uint8_t> bytes,
                                          const std::string& expectedSha256Hex) {
    const std::optional<Digest> expected = ParseHex(expectedSha256Hex);
    if (!expected)
        throw HotCodeError(Kind::ModuleRejected,
                           "no valid SHA-256 was given for the module (64 hex digits expected)");
    if (const CodeModule* loaded = FindLoaded(bytes, *expected)) return *loaded;
    // Nothing of the bytes is where the loader can see it before the sealed copy has been checked.
    std::shared_ptr<Engine::MemoryFile> file;
    try {
        file = Engine::MemoryFile::Create("hotcode-module", bytes.size());
        file->Write(0, bytes);
        file->Seal();
    } catch (const std::system_error& e) {
        throw HotCodeError(Kind::ModuleLoad,
                           std::string("cannot put the module into its memory file: ") + e.what());
    }
    return LoadSealed(std::move(file), *expected);
}

const CodeModule& CodeRuntime::LoadModule(std::shared_ptr<const Engine::MemoryFile> file,
                                          const std::string& expectedSha256Hex) {
    const std::optional<Digest> expected = ParseHex(expectedSha256Hex);
    if (!expected)
        throw HotCodeError(Kind::ModuleRejected,
                           "no valid SHA-256 was given for the module (64 hex digits expected)");
    if (!file || !file->sealed())
        throw HotCodeError(Kind::ModuleRejected, "the module's memory file is not sealed");
    if (const CodeModule* loaded = FindLoaded(file->bytes(), *expected)) return *loaded;
    return LoadSealed(std::move(file), *expected);
}

const CodeModule* CodeRuntime::FindLoaded(std::span<const std::uint8_t> bytes, const Digest& expected) {
    const std::string hex = ToHex(expected);
    for (auto& m : Loaded())
        if (m->sha256() == hex) {
            CheckDigest(DigestOf(bytes), expected);
            return m.get();
        }
    return nullptr;
}

void CodeRuntime::CheckDigest(const Digest& actual, const Digest& expected) {
    if (CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) != 0)
        throw HotCodeError(Kind::ModuleRejected,
                           "the module's bytes do not match their manifest digest: expected " +
                               ToHex(expected) + ", got " + ToHex(actual));
}

const CodeModule& CodeRuntime::LoadSealed(std::shared_ptr<const Engine::MemoryFile> file,
                                          const Digest& expected) {
    const std::string hex = ToHex(expected);
    // What the loader maps is the sealed memory file, so that is what is checked: its seals are
    // the system's word that its bytes, hashed here where they lie, can no longer change.
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    const int seals = ::fcntl(file->fd(), F_GET_SEALS);
    if (seals < 0 || (seals & kSeals) != kSeals)
        throw HotCodeError(Kind::ModuleRejected, "the module's memory file is not sealed against change");
    const std::span<const std::uint8_t> bytes = file->bytes();
    CheckDigest(DigestOf(bytes), expected);

    static const std::uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
    if (bytes.size() < sizeof kElfMagic || std::memcmp(bytes.data(), kElfMagic, sizeof kElfMagic) != 0)
        throw HotCodeError(Kind::ModuleLoad, "the module is not a shared library (no ELF header)");

    // Once the loader has mapped the file, it stays open for the rest of the process (also when the
    // module is refused below, as it stays mapped): see MappedFiles.
    const std::string path = "/proc/self/fd/" + std::to_string(file->fd());
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw HotCodeError(Kind::ModuleLoad, std::string("the dynamic loader refused the module: ") +
                                                 (why ? why : "unknown error"));
    }
    MappedFiles().push_back(std::move(file));
    // A module refused from here on stays mapped, unused: its static initialisers have run and may
    // have registered with the process (declared type names, say), which unmapping would leave
    // dangling.
    auto refuse = [](const std::string& why) {
        return HotCodeError(Kind::ModuleLoad, "module refused: " + why);
    };
    auto tableFn = reinterpret_cast<ModuleTableFunction>(::dlsym(handle, kModuleTableSymbol));
    if (!tableFn) throw refuse(std::string("it exports no ") + kModuleTableSymbol);
    const ModuleTable* table = nullptr;
    try {
        table = tableFn();
    } catch (...) {
        throw refuse("building its table threw");
    }
    if (!table) throw refuse("its table function returned no table");
    if (std::string problem = TableProblem(*table); !problem.empty()) throw refuse(problem);
    if (FindModule(table->moduleName))
        throw refuse("a module named \"" + table->moduleName + "\" is already loaded");

    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(tableFn), &info) && info.dli_fbase)
        StackText::NameObject(info.dli_fbase, table->moduleName);
    Engine::Trace::Write("code_load",
                         {{"module", table->moduleName}, {"sha256", hex}, {"size", bytes.size()}});
    Loaded().push_back(std::make_unique<CodeModule>(table, handle, hex));
    return *Loaded().back();
}

const CodeModule* CodeRuntime::FindModule(const std::string& name) {
    for (auto& m : Loaded())
        if (m->name() == name) return m.get();
    return nullptr;
}

std::vector<const CodeModule*> CodeRuntime::Modules() {
    std::vector<const CodeModule*> out;
    for (auto& m : Loaded()) out.push_back(m.get());
    return out;
}

}  // namespace HotCode
