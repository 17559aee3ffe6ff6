/*
 * Builds materials from JSON and keeps the shared ones in a process-wide library, so that labels
 * asking for the same path get the same object. The library belongs to one Runtime generation:
 * both LoadShared and Default reach it through Current, which empties it when the generation has
 * changed. Clone gives a caller a material that can be altered without touching the shared one.
 */
#include "platform/ui/Material.h"

#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/ui/UIJson.h"

namespace Engine::UI {
namespace {
struct Library {
    long long generation = -1;
    std::map<std::string, std::shared_ptr<Material>> byPath;
    std::shared_ptr<Material> fallback;
};
// The library is allocated once and never freed, so it stays usable during static destruction at
// exit. Dropping its entries on a new generation releases only the library's hold; a material
// still held elsewhere lives on, but is no longer the one handed out.
Library& Current() {
    static auto* lib = new Library();
    if (long long g = Runtime::Get().generation(); lib->generation != g) *lib = Library{g, {}, {}};
    return *lib;
}
}  // namespace

Material::Material(std::string name) : name_(std::move(name)) {}

std::shared_ptr<Material> Material::Clone() const {
    auto m = std::make_shared<Material>(*this);
    // Suffixes add up: a clone of a clone ends in " (Instance) (Instance)".
    m->name_ = name_ + " (Instance)";
    return m;
}

Color Material::GetColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color{0, 0, 0, 0} : it->second;
}

std::optional<float> Material::GetFloat(const std::string& property) const {
    auto it = floats_.find(property);
    if (it == floats_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<Material> Material::FromJson(std::string name, const Json& j) {
    if (!j.is_object()) throw RecordError("a material is an object, found " + std::string(j.type_name()));
    auto m = std::make_shared<Material>(std::move(name));
    for (auto& [key, value] : j.items()) {
        // The value's type is part of each test, so a known key with the wrong type, such as
        // "colors" holding an array, falls through to the error below.
        if (key == "colors" && value.is_object()) {
            for (auto& [prop, c] : value.items()) m->SetColor(prop, UIJson::ReadColor(c));
        } else if (key == "floats" && value.is_object()) {
            for (auto& [prop, f] : value.items()) m->SetFloat(prop, UIJson::ReadFloat(f));
        } else if (key == "keywords" && value.is_array()) {
            for (auto& k : value) m->EnableKeyword(UIJson::ReadString(k));
        } else {
            throw RecordError("unknown or malformed material entry \"" + key + "\"");
        }
    }
    return m;
}

std::shared_ptr<Material> Material::LoadShared(const std::string& path) {
    auto& lib = Current();
    if (auto it = lib.byPath.find(path); it != lib.byPath.end()) return it->second;
    auto j = Resources::LoadJson(path);
    // A missing resource is not remembered, so the next call looks it up again.
    if (!j) return nullptr;
    // Parsed before it is stored: if this throws, the path gets no entry.
    auto m = FromJson(path, *j);
    lib.byPath[path] = m;
    return m;
}

// Hands out the shared object itself, so a change made through it shows for every holder; Clone it
// first to alter one label.
std::shared_ptr<Material> Material::Default() {
    auto& lib = Current();
    if (!lib.fallback) {
        lib.fallback = std::make_shared<Material>("Default");
        lib.fallback->SetColor("_FaceColor", Color::white());
    }
    return lib.fallback;
}

}  // namespace Engine::UI
