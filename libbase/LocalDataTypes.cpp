/*
 * Keeps a process-wide table of record types and uses it to turn "$type" text into a live object.
 * Register hands each description to Add, which files it under both its C++ type and its name.
 * CreateAs then parses the text, finds the description by name, follows the base links to the
 * wanted type and only then creates the object.
 */
#include "libbase/LocalDataTypes.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <utility>

namespace Qor::LocalData {
namespace {
// byName leads only to a type key and the description itself sits in byType, so an entry in byName
// needs its partner there. Map nodes do not move, so pointers returned by Find outlast later
// insertions.
struct Registry {
    std::mutex mutex;
    std::map<std::type_index, LocalDataTypeInfo> byType;
    std::map<std::pair<std::string, std::string>, std::type_index> byName;
};
// Built on first use because registrations run during static initialisation, whose order across
// source files is not fixed. It is not destroyed, so it also stays usable during shutdown.
Registry& Reg() {
    static auto* r = new Registry();
    return *r;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
}  // namespace

// For "A[[B, C]], D" the comma after B is at depth 2 and is skipped; the next one, at depth 0,
// gives full "A[[B, C]]" and assembly "D".
QualifiedTypeName QualifiedTypeName::Parse(const std::string& text) {
    // The first comma outside generic brackets ends the type name; the assembly's simple name runs
    // to the next comma (version, culture and key follow it in the long form).
    int depth = 0;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (c == ',' && depth == 0) {
            cut = i;
            break;
        }
    }
    QualifiedTypeName n;
    if (cut == std::string::npos) {
        n.full = Trim(text);
        return n;
    }
    n.full = Trim(text.substr(0, cut));
    std::string rest = text.substr(cut + 1);
    n.assembly = Trim(rest.substr(0, rest.find(',')));
    return n;
}

void LocalDataTypes::Add(LocalDataTypeInfo info) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    std::type_index key(*info.type);
    // The names are copied here before the next statement moves info away. Registering the same
    // type again replaces its description.
    r.byName.insert_or_assign(std::make_pair(info.full, info.assembly), key);
    r.byType.insert_or_assign(key, std::move(info));
}

const LocalDataTypeInfo* LocalDataTypes::Find(const std::type_info& type) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(std::type_index(type));
    return it == r.byType.end() ? nullptr : &it->second;
}

const LocalDataTypeInfo* LocalDataTypes::Find(const std::string& full, const std::string& assembly) {
    auto& r = Reg();
    std::lock_guard lock(r.mutex);
    if (assembly.empty()) {  // a name without assembly: only when one registered type has that name
        const LocalDataTypeInfo* found = nullptr;
        for (auto& [name, type] : r.byName) {
            if (name.first != full) continue;
            // A second match under another assembly makes the bare name ambiguous, which is
            // answered like an unknown name.
            if (found) return nullptr;
            found = &r.byType.at(type);
        }
        return found;
    }
    auto it = r.byName.find({full, assembly});
    return it == r.byName.end() ? nullptr : &r.byType.at(it->second);
}

// On failure only *why is written. On success the returned pointer owns the whole object, while
// *wantPtr is its view as the wanted base, whose address may differ.
std::shared_ptr<void> LocalDataTypes::CreateAs(const std::string& typeText, const std::type_info& want,
                                               void** wantPtr, const LocalDataTypeInfo** created,
                                               std::string* why) {
    QualifiedTypeName name = QualifiedTypeName::Parse(typeText);
    const LocalDataTypeInfo* info = Find(name.full, name.assembly);
    if (!info) {
        *why = "\"$type\" " + typeText + " names no known record type";
        return nullptr;
    }
    // Walk the declared bases up to the wanted type, casting the pointer on the way.
    std::shared_ptr<void> obj;
    const LocalDataTypeInfo* cur = info;
    int guard = 0;
    std::vector<void* (*)(void*)> casts;
    while (*cur->type != want) {
        // At most 64 steps up are taken, so a loop in the declared bases ends in an error instead
        // of hanging.
        if (!cur->base || ++guard > 64) {
            *why = "\"$type\" " + typeText + " is no record type that derives from the declared type";
            return nullptr;
        }
        casts.push_back(cur->upcast);
        cur = Find(*cur->base);
        if (!cur) {
            *why = "\"$type\" " + typeText + " derives from a type without QOR_LOCAL_DATA declaration";
            return nullptr;
        }
    }
    obj = info->create();
    void* p = obj.get();
    // Each cast expects the pointer the previous one produced, so they run in the order collected,
    // from derived to base.
    for (auto cast : casts) p = cast(p);
    *wantPtr = p;
    *created = info;
    return obj;
}

}  // namespace Qor::LocalData
