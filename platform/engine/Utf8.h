#pragma once
// Texts are UTF-8 throughout the system; this is the one place that decodes and encodes them, to
// code points (the renderer, the data files' text encodings) and to UTF-16 (Java strings).
//
// One rule for what is refused: well-formed UTF-8 is what Unicode defines (no overlong forms, no
// surrogates, nothing above U+10FFFF). Decoding never fails: each maximal ill-formed part (a byte
// that starts no sequence, or the longest start of a sequence that breaks off) reads as one
// U+FFFD, the replacement practice Unicode recommends and the platform's own decoder follows, so
// keys and hashes derived from a damaged text agree with the other side. Encoding writes U+FFFD for
// a value that is no character (a surrogate code point, a lone UTF-16 surrogate, anything above
// U+10FFFF). Writers that must not alter a text (the data files) ask IsValid first and refuse.
//
// Stateless; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

class Utf8 {
  public:
    static constexpr char32_t kReplacement = 0xFFFD;

    // Whether the text is well-formed UTF-8 (the empty text is).
    static bool IsValid(std::string_view text);

    static std::u32string Decode(std::string_view text);
    static std::string Encode(std::u32string_view codePoints);
    // Appends the UTF-8 bytes of one code point.
    static void Append(std::string& out, char32_t codePoint);

    // UTF-16 for JNI's NewString (not JNI's modified UTF-8, which splits characters beyond the
    // basic plane and cannot carry a NUL), and back.
    static std::u16string ToUtf16(std::string_view text);
    static std::string FromUtf16(std::u16string_view text);

    // Lengths in UTF-16 code units, as the system counts every text length and cut: a character
    // beyond the basic plane counts two, an ill-formed part one (its U+FFFD).
    static std::size_t Utf16Length(std::string_view text);
    // The bytes of the longest start of text that is at most `units` UTF-16 code units long; it
    // never ends inside a character.
    static std::size_t Utf16Prefix(std::string_view text, std::size_t units);

    // The next code point of text at `at`, which moves past it (past the ill-formed part, for
    // U+FFFD). REQUIRES: at < text.size().
    static char32_t Next(std::string_view text, std::size_t& at);
};

}  // namespace Engine
