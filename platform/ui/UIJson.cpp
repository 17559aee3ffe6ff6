/*
 * Turns JSON values into colours, vectors, numbers and texts, and refuses a value of the wrong
 * type instead of converting it. Single numbers, vector components and array colour channels all
 * pass through Number, so its range test covers them too.
 */
#include "platform/ui/UIJson.h"

#include <cmath>
#include <limits>

namespace Engine::UI {
namespace {
float Number(const Json& j) {
    if (!j.is_number()) throw RecordError("expected a number, found " + j.dump());
    // Checked as a double before narrowing, because converting a value beyond float's range is
    // undefined: 1e39 throws, while 0.1 is accepted and rounded.
    double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
        throw RecordError("expected a number within single precision, found " + j.dump());
    return static_cast<float>(v);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Color UIJson::ReadColor(const Json& j) {
    if (j.is_string()) {
        auto s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float ch[4] = {0, 0, 0, 1};
            bool ok = true;
            // i steps over digit pairs while k counts channels: "#FF8000" gives 1, 128/255 (about
            // 0.502) and 0, and alpha keeps its initial 1. The length test above keeps s[i + 1]
            // inside the text.
            for (std::size_t i = 1, k = 0; i < s.size(); i += 2, k++) {
                int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {ch[0], ch[1], ch[2], ch[3]};
        }
        throw RecordError("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found " + j.dump());
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        throw RecordError("expected a colour [r, g, b] or [r, g, b, a], found " + j.dump());
    return {Number(j[0]), Number(j[1]), Number(j[2]), j.size() == 4 ? Number(j[3]) : 1.0f};
}

Vector2 UIJson::ReadVector2(const Json& j) {
    if (!j.is_array() || j.size() != 2) throw RecordError("expected [x, y], found " + j.dump());
    return {Number(j[0]), Number(j[1])};
}

Vector3 UIJson::ReadVector3(const Json& j) {
    if (!j.is_array() || j.size() != 3) throw RecordError("expected [x, y, z], found " + j.dump());
    return {Number(j[0]), Number(j[1]), Number(j[2])};
}

float UIJson::ReadFloat(const Json& j) {
    return Number(j);
}

bool UIJson::ReadBool(const Json& j) {
    // The numbers 0 and 1 are refused as well.
    if (!j.is_boolean()) throw RecordError("expected true or false, found " + j.dump());
    return j.get<bool>();
}

std::string UIJson::ReadString(const Json& j) {
    if (!j.is_string()) throw RecordError("expected a text, found " + j.dump());
    return j.get<std::string>();
}

}  // namespace Engine::UI
