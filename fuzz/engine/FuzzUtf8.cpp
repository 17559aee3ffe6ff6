// Any bytes: decoding gives characters only, their encoding is well-formed and decodes the same,
// a text is well-formed exactly when decoding and encoding leave it as it was, and the UTF-16 forms
// agree with the code points and the lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/engine/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Engine::Utf8;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u32string codePoints = Utf8::Decode(text);
    for (char32_t c : codePoints)
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
    const std::string again = Utf8::Encode(codePoints);
    if (!Utf8::IsValid(again) || Utf8::Decode(again) != codePoints) std::abort();
    if (Utf8::IsValid(text) != (again == text)) std::abort();
    const std::u16string units = Utf8::ToUtf16(text);
    if (units.size() != Utf8::Utf16Length(text) || Utf8::FromUtf16(units) != again) std::abort();
    const std::size_t cut = Utf8::Utf16Prefix(text, units.size() / 2);
    if (cut > text.size() || Utf8::Utf16Length(text.substr(0, cut)) > units.size() / 2) std::abort();
    return 0;
}
