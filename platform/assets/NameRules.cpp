/*
 * Checks names by cutting them at '/' and testing each segment for length, dots and allowed
 * characters. The three public rules share that walk and differ in their limits and character
 * test; asset paths get a second pass for blanks.
 */
#include "platform/assets/NameRules.h"

namespace Assets {

namespace {

bool TokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool AssetChar(char c) {
    // As a signed char, a UTF-8 byte of 0x80 or above would be negative and fail the 0x20 test.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7f && c != '\\' && c != ':' && c != '/';
}

template <class Pred>
bool Segments(std::string_view s, size_t maxLen, size_t maxSeg, Pred ok) {
    if (s.empty() || s.size() > maxLen) return false;
    size_t start = 0;
    while (true) {
        size_t end = s.find('/', start);
        std::string_view seg =
            s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The empty test also catches slashes at the ends: "a/" leaves start at 2, the string's
        // size, and so an empty last segment.
        if (seg.empty() || seg.size() > maxSeg || seg == "." || seg == "..") return false;
        for (char c : seg)
            if (!ok(c)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

bool NameRules::IsSafeToken(std::string_view s) {
    return s.find('/') == std::string_view::npos && Segments(s, 128, 128, TokenChar);
}

bool NameRules::IsSafeRelativePath(std::string_view s) {
    return Segments(s, 512, 128, TokenChar);
}

bool NameRules::IsSafeAssetPath(std::string_view s) {
    if (!Segments(s, 1024, 255, AssetChar)) return false;
    // Leading or trailing blanks in a segment are refused too: they hide on screen and in logs.
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string_view::npos) end = s.size();
        // Segments has already refused empty segments, so both indexes lie inside the string.
        if (s[start] == ' ' || s[end - 1] == ' ') return false;
        start = end + 1;
    }
    return true;
}

}  // namespace Assets
