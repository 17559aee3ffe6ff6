/*
 * Keeps a process-wide, mutex-guarded table of declared class names, indexed by type and by full
 * name. RegisterClass fills both maps; the lookups by type all go through Find. For an
 * unregistered type SimpleName and FullName return a placeholder text, while NameOf and
 * SimpleNameOf fall back to the demangled type name.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/engine/TypeName.h"

namespace Engine {
namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::type_index, ClassNameInfo> byType;
    std::map<std::string, const std::type_info*> byFull;
};
Registry& Reg() {
    static Registry r;
    return r;
}
}  // namespace

bool TypeNames::RegisterClass(const std::type_info& t, std::string simple, std::string full) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    // The full name is copied into the key here, so this must run before the next line moves it
    // away.
    r.byFull.insert_or_assign(full, &t);
    r.byType.insert_or_assign(std::type_index(t), ClassNameInfo{std::move(simple), std::move(full)});
    return true;
}

const ClassNameInfo* TypeNames::Find(const std::type_info& t) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(std::type_index(t));
    // Map nodes stay put on later insertions, so the pointer still refers to its entry after the
    // lock is released.
    return it == r.byType.end() ? nullptr : &it->second;
}

std::string TypeNames::SimpleName(const std::type_info& t) {
    auto* i = Find(t);
    return i ? i->simple : "<undeclared>";
}

std::string TypeNames::FullName(const std::type_info& t) {
    auto* i = Find(t);
    return i ? i->full : "<undeclared>";
}

const std::type_info* TypeNames::FindByFullName(const std::string& full) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byFull.find(full);
    return it == r.byFull.end() ? nullptr : it->second;
}

std::string TypeNames::Demangle(const char* mangled) {
    if (!mangled) return {};
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free. "N6Engine9TypeNamesE"
    // gives "Engine::TypeNames"; a name it rejects comes back unchanged.
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

std::string TypeNames::NameOf(const std::type_info& t) {
    if (auto* i = Find(t)) return i->full;
    return Demangle(t.name());
}

std::string TypeNames::SimpleNameOf(const std::type_info& t) {
    if (auto* i = Find(t)) return i->simple;
    return Demangle(t.name());
}

}  // namespace Engine
