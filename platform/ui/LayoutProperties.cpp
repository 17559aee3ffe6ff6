/*
 * Gives component builders typed access to one JSON object of settings. The typed readers fetch
 * through Raw, which records the key asked for, and hand the value to UIJson or check it
 * themselves. Unread then compares the object with that record, so it is meaningful only after the
 * builder has finished reading.
 */
#include "platform/ui/LayoutProperties.h"

#include <cmath>

#include "platform/ui/UIJson.h"

namespace Engine::UI {

LayoutProperties::LayoutProperties(const Json& settings) : settings_(settings) {
    // Counted as read from the start, so Unread never reports it.
    read_.insert("kind");
}

// Does not mark the key: a setting that is only tested for still shows up in Unread.
bool LayoutProperties::Has(const std::string& key) const {
    return settings_.contains(key);
}

const Json* LayoutProperties::Raw(const std::string& key) {
    // Marked even when absent, which is harmless because Unread walks only the keys present.
    read_.insert(key);
    auto it = settings_.find(key);
    return it == settings_.end() ? nullptr : &*it;
}

float LayoutProperties::Float(const std::string& key, float fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadFloat(*j) : fallback;
}

int LayoutProperties::Int(const std::string& key, int fallback) {
    auto* j = Raw(key);
    if (!j) return fallback;
    // A number written as 3.0 is stored as floating point and is refused here too.
    if (!j->is_number_integer()) throw RecordError("expected a whole number, found " + j->dump());
    auto v = j->get<long long>();
    // Checked while still wide, before the narrowing cast: 2147483648 throws instead of wrapping
    // to a negative int.
    if (v < -2147483648LL || v > 2147483647LL) throw RecordError("whole number out of range: " + j->dump());
    return static_cast<int>(v);
}

bool LayoutProperties::Bool(const std::string& key, bool fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadBool(*j) : fallback;
}

std::string LayoutProperties::String(const std::string& key, const std::string& fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadString(*j) : fallback;
}

std::optional<std::string> LayoutProperties::OptionalString(const std::string& key) {
    auto* j = Raw(key);
    // An explicit null counts as absent here, whereas String passes it on to ReadString.
    if (!j || j->is_null()) return std::nullopt;
    return UIJson::ReadString(*j);
}

Color LayoutProperties::ColorValue(const std::string& key, Color fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadColor(*j) : fallback;
}

Vector2 LayoutProperties::Vec2(const std::string& key, Vector2 fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadVector2(*j) : fallback;
}

Vector3 LayoutProperties::Vec3(const std::string& key, Vector3 fallback) {
    auto* j = Raw(key);
    return j ? UIJson::ReadVector3(*j) : fallback;
}

// Matching is exact, case included. With names {"Left", "Right"}, "Right" gives 1; the order of
// the list therefore has to match the numbering the caller expects.
int LayoutProperties::Choice(const std::string& key, const std::vector<std::string>& names, int fallback) {
    auto* j = Raw(key);
    if (!j) return fallback;
    auto s = UIJson::ReadString(*j);
    for (std::size_t i = 0; i < names.size(); i++)
        if (names[i] == s) return static_cast<int>(i);
    std::string all;
    for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
    throw RecordError("\"" + s + "\" is not one of " + all);
}

std::vector<std::string> LayoutProperties::Unread() const {
    std::vector<std::string> out;
    for (auto& [key, value] : settings_.items())
        if (!read_.count(key)) out.push_back(key);
    return out;
}

}  // namespace Engine::UI
