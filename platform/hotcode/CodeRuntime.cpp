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

#include "platform/engine/Hex.h"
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

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

[[noreturn]] void FailLoad(const std::string& what, int err) {
    throw HotCodeError(Kind::ModuleLoad, what + ": " + std::strerror(err));
}

// Writes the bytes into a new anonymous memory file and seals it: from then on nobody, this
// process included, can change, grow or shrink it.
int SealedMemoryFile(std::span<const std::uint8_t> bytes) {
    int fd = ::memfd_create("hotcode-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) FailLoad("cannot create a memory file for the module", errno);
    Fd guard(fd);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FailLoad("cannot write the module to its memory file", n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        FailLoad("cannot seal the module's memory file", errno);
    return guard.release();
}

// The digest of what the sealed file holds, read back through the file itself: hashed where it
// lies, through a read-only mapping of the file, rather than copied out piece by piece.
Digest DigestOfFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) FailLoad("cannot read back the module's memory file", errno);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return Engine::Sha256::Of({});
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) FailLoad("cannot map the module's memory file to check it", errno);
    const Digest digest = Engine::Sha256::Of({static_cast<const std::uint8_t*>(map), size});
    ::munmap(map, size);
    return digest;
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
    const std::string hex = ToHex(*expected);
    auto check = [&](const Digest& actual) {
        if (CRYPTO_memcmp(actual.data(), expected->data(), actual.size()) != 0)
            throw HotCodeError(Kind::ModuleRejected,
                               "the module's bytes do not match their manifest digest: expected " + hex +
                                   ", got " + ToHex(actual));
    };
    for (auto& m : Loaded())
        if (m->sha256() == hex) {
            check(DigestOf(bytes));
            return *m;
        }

    // What the loader maps is the sealed memory file, so that is what is checked: its bytes, read
    // back once, can no longer change, and the caller's copy needs no pass of its own.
    Fd fd(SealedMemoryFile(bytes));
    check(DigestOfFile(fd.get()));

    static const std::uint8_t kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
    if (bytes.size() < sizeof kElfMagic || std::memcmp(bytes.data(), kElfMagic, sizeof kElfMagic) != 0)
        throw HotCodeError(Kind::ModuleLoad, "the module is not a shared library (no ELF header)");

    // Asked for a path it has loaded before, the loader hands back the object it loaded then. So
    // once it has mapped this memory file, the file stays open for the rest of the process (also
    // when the module is refused below, as it stays mapped): its descriptor number, and with it the
    // path, is never used again.
    const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw HotCodeError(Kind::ModuleLoad, std::string("the dynamic loader refused the module: ") +
                                                 (why ? why : "unknown error"));
    }
    fd.release();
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
