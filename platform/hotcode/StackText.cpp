/*
 * Turns the calling thread's return addresses into text, innermost frame first. Each address is
 * resolved to its loaded object and symbol, and the object's label comes from a process-wide map
 * keyed by load base. NameObject fills that map and Capture reads it under the same mutex, so a
 * label shows only in captures made after it was set.
 */
#include "platform/hotcode/StackText.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/engine/TypeName.h"

namespace HotCode {
namespace {

// Skipped frames count towards this limit: Capture(1) yields at most 46 lines.
constexpr int kMaxFrames = 48;

struct ObjectNames {
    std::mutex mutex;
    std::map<const void*, std::string> byBase;
};
ObjectNames& Names() {
    static auto* names = new ObjectNames();  // never destroyed: error paths may run during exit
    return *names;
}

std::string ObjectLabel(const Dl_info& info) {
    {
        auto& names = Names();
        std::lock_guard lock(names.mutex);
        auto it = names.byBase.find(info.dli_fbase);
        if (it != names.byBase.end()) return it->second;
    }
    // Without a label, a module mapped from /proc/self/fd/7 would show as just "7".
    std::string path = info.dli_fname ? info.dli_fname : "?";
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string StackText::Capture(int skip) {
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    std::string out;
    // A negative skip counts as 0.
    for (int i = 1 + (skip > 0 ? skip : 0); i < count; ++i) {
        Dl_info info{};
        std::string line = "   at ";
        if (dladdr(frames[i], &info) && info.dli_fbase) {
            line += info.dli_sname ? Engine::TypeNames::Demangle(info.dli_sname) : std::string("??");
            char offset[32];
            std::snprintf(offset, sizeof offset, "+0x%zx",
                          static_cast<std::size_t>(static_cast<const char*>(frames[i]) -
                                                   static_cast<const char*>(info.dli_fbase)));
            line += " (" + ObjectLabel(info) + offset + ")";
        } else {
            char addr[32];
            std::snprintf(addr, sizeof addr, "%p", frames[i]);
            line += addr;
        }
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

void StackText::NameObject(const void* base, std::string label) {
    auto& names = Names();
    std::lock_guard lock(names.mutex);
    names.byBase[base] = std::move(label);
}

}  // namespace HotCode
