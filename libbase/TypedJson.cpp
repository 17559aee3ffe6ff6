/*
 * Holds the parts of typed JSON that need no template: text output, number forms and the "$type"
 * checks. The header's templates call the value and type helpers while walking a record, and Dump
 * turns a finished tree into text.
 */
#include "libbase/TypedJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace Qor::LocalData {

std::string TypedJson::Dump(const Engine::Json& j) {
    std::string text;
    try {
        // With strict, invalid UTF-8 throws instead of being replaced or dropped.
        text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        throw Engine::RecordError(std::string("cannot write JSON: ") + e.what());
    }
    // These three characters are written escaped by the game's other builds; in JSON output they
    // can only stand inside strings, so replacing their UTF-8 bytes is safe.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // U+0085 is C2 85 in UTF-8; U+2028 and U+2029 are E2 80 A8 and E2 80 A9. The length tests
        // keep the look-ahead inside the text.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += "\\u0085";
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Engine::Json TypedJson::DoubleValue(double d) {
    if (std::isnan(d)) return Engine::Json("NaN");
    if (std::isinf(d)) return Engine::Json(d < 0 ? "-Infinity" : "Infinity");
    return Engine::Json(d);
}

double TypedJson::NonFiniteValue(const Engine::Json& text) {
    // get_ref throws the library's own type error for anything but a string, so callers test
    // is_string first, as Read does.
    const std::string& s = text.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    throw Engine::RecordError("expected a number, found the text " + text.dump());
}

void TypedJson::RefuseNull() {
    throw Engine::RecordError("null where a value is declared");
}

Engine::Json TypedJson::FloatValue(float f) {
    if (!std::isfinite(f)) return DoubleValue(f);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    // The widened value is the fallback. Normally 0.1f goes through the text "0.1" and is stored
    // as the double 0.1, not 0.10000000149011612.
    double d = f;
    if (res.ec == std::errc()) std::from_chars(buf, res.ptr, d);
    return Engine::Json(d);
}

const std::string* TypedJson::TypeOf(const Engine::Json& j) {
    if (!j.is_object()) return nullptr;
    auto it = j.find("$type");
    if (it == j.end()) return nullptr;
    if (!it->is_string()) throw Engine::RecordError("\"$type\" is not a text");
    // Points into j, so it is valid only while j lives unchanged.
    return it->get_ptr<const std::string*>();
}

void TypedJson::CheckExactType(const std::string& typeText, const std::string& full,
                               const std::string& assembly) {
    QualifiedTypeName name = QualifiedTypeName::Parse(typeText);
    // The assembly may be left out but must match when given: for LaunchLocalData in Launch,
    // "LaunchLocalData" passes and "LaunchLocalData, Other" is refused.
    if (name.full == full && (name.assembly.empty() || name.assembly == assembly)) return;
    Refuse("\"$type\" " + typeText + " is not " + full + ", " + assembly);
}

void TypedJson::Refuse(const std::string& why) {
    throw Engine::RecordError(why);
}

}  // namespace Qor::LocalData
