#include "libresdk/TokenMask.h"

#include <cstddef>

namespace Qor::SDK {
namespace {

constexpr const char kKey[] = "purchaseToken";
constexpr std::size_t kKeyLength = sizeof(kKey) - 1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the value that starts at `at`: past the closing quote of a string (escapes skipped),
// or at the next ',', '}' or ']' of a bare value.
std::size_t ValueEnd(const std::string& s, std::size_t at) {
    if (s.compare(at, 2, "\\\"") == 0) {  // a value quoted inside an escaped JSON text
        std::size_t close = s.find("\\\"", at + 2);
        return close == std::string::npos ? s.size() : close + 2;
    }
    if (at < s.size() && s[at] == '"') {
        std::size_t i = at + 1;
        while (i < s.size() && s[i] != '"') i += (s[i] == '\\') ? 2 : 1;
        return i < s.size() ? i + 1 : s.size();
    }
    std::size_t i = at;
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i;
}

}  // namespace

std::string TokenMask::Mask(const std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t hit = text.find(kKey); hit != std::string::npos; hit = text.find(kKey, from)) {
        std::size_t i = hit + kKeyLength;
        if (text.compare(i, 2, "\\\"") == 0) i += 2;  // the key's closing quote, escaped
        else if (i < text.size() && text[i] == '"') ++i;  // or plain
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != ':' && text[i] != '=')) {
            out.append(text, from, i - from);
            from = i;
            continue;
        }
        ++i;
        while (i < text.size() && IsSpace(text[i])) ++i;
        std::size_t end = ValueEnd(text, i);
        out.append(text, from, i - from);
        if (end > i) out += text.compare(i, 2, "\\\"") == 0 ? "\\\"***\\\"" : text[i] == '"' ? "\"***\"" : "***";
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace Qor::SDK
