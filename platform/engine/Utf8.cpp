/*
 * Converts between UTF-8, code points and UTF-16, replacing ill-formed input with U+FFFD.
 * Everything that reads UTF-8 steps through Next, so validation, length counting and conversion
 * agree on where each character or damaged part ends. Everything that writes UTF-8 goes through
 * Append, which swaps out values that are no character.
 */
#include "platform/engine/Utf8.h"

namespace Engine {
namespace {

bool IsCharacter(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The bytes a sequence starting with `lead` has in all, 0 for a byte that starts none; and the
// range its second byte must lie in (the later ones are always 80..BF). These ranges are what keeps
// overlong forms, surrogates and values above U+10FFFF out.
int SequenceLength(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead < 0x80) return 1;
    // 80..BF are continuation bytes, and C0 and C1 could only start overlong forms of values below
    // 0x80.
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) {
        // E0 followed by less than A0 would encode a value below 0x800, which fits in two bytes;
        // ED followed by more than 9F would reach the surrogates from D800 on.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        return 3;
    }
    if (lead < 0xF5) {
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
        return 4;
    }
    return 0;
}

}  // namespace

char32_t Utf8::Next(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at]);
    unsigned char low = 0, high = 0;
    int length = SequenceLength(lead, low, high);
    ++at;
    if (length == 1) return lead;
    if (length == 0) return kReplacement;
    // Keeps the payload bits of the lead byte; each later byte adds six. E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (int k = 1; k < length; ++k) {
        if (at >= text.size()) return kReplacement;
        auto b = static_cast<unsigned char>(text[at]);
        // The offending byte is not consumed: E2 82 41 reads as one U+FFFD for the first two
        // bytes, then "A".
        if (b < low || b > high) return kReplacement;  // this byte starts the next part
        c = (c << 6) | (b & 0x3F);
        ++at;
        // The narrowed range applies to the second byte alone, so it is widened again for the
        // rest.
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

bool Utf8::IsValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = Next(text, i);
        // A U+FFFD that was written as its own three bytes is well-formed.
        if (c == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

std::size_t Utf8::Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) units += Next(text, i) >= 0x10000 ? 2 : 1;
    return units;
}

std::size_t Utf8::Utf16Prefix(std::string_view text, std::size_t units) {
    std::size_t count = 0, end = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t need = Next(text, i) >= 0x10000 ? 2 : 1;
        // Stops before a character that would not fit whole: "a" followed by U+1F600 with units =
        // 2 gives 1 byte, since 1 + 2 exceeds 2.
        if (count + need > units) break;
        count += need;
        end = i;
    }
    return end;
}

std::u32string Utf8::Decode(std::string_view text) {
    std::u32string out;
    // No code point takes less than one byte, so the byte count is an upper bound and the loop
    // does not reallocate.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out.push_back(Next(text, i));
    return out;
}

void Utf8::Append(std::string& out, char32_t c) {
    // Replaced before the width is chosen, so a surrogate such as D800 comes out as the three
    // bytes EF BF BD.
    if (!IsCharacter(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8::Encode(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t c : codePoints) Append(out, c);
    return out;
}

std::u16string Utf8::ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = Next(text, i);
        if (c >= 0x10000) {
            // The 20 bits left after the subtraction are split ten and ten: U+1F600 gives 0xF600,
            // hence D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf8::FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Reverses the split in ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        Append(out, c);  // a lone surrogate becomes U+FFFD there
    }
    return out;
}

}  // namespace Engine
