// The one UTF-8 rule: what is well-formed, and how each ill-formed part reads (one U+FFFD per
// maximal part), to code points, to UTF-16 and back.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Utf8.h"

using Engine::Utf8;

namespace {

// Runs tables of byte strings through decoding, validation, length counting, cutting and UTF-16
// conversion. Decoding results are encoded again and decoded once more, so the two directions
// check each other. Ill-formed input is expected to give replacement characters and never an
// error, and the length and cut cases count those replacements just as decoding produces them.
constexpr char32_t R = Utf8::kReplacement;

TEST(Utf8, EachIllFormedPartReadsAsOneReplacement) {
    // A part is the longest start of a possible character. E6 97 could still become one, so the
    // cut gives one replacement. In F0 8F BF BF the 8F may not follow F0, so F0 stands alone and
    // each later byte starts nothing: four replacements.
    struct Case {
        const char* what;
        std::string text;
        std::u32string codePoints;
    } cases[] = {
        {"plain", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\u00E9\u4E2D\U0001F600"},
        {"empty", "", U""},
        {"a NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"the replacement itself", "\xEF\xBF\xBD", {R}},
        {"the last characters", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", U"\U0010FFFF\uFFFF"},
        {"a byte that starts nothing",
         "a\xFF"
         "b",
         {U'a', R, U'b'}},
        {"a lone continuation byte",
         "\x80"
         "a",
         {R, U'a'}},
        {"a character cut at the end", "a\xE6\x97", {U'a', R}},
        {"an emoji cut short",
         "\xF0\x9F\x98"
         "a",
         {R, U'a'}},
        {"an overlong NUL", "\xC0\x80", {R, R}},
        {"an overlong slash", "\xE0\x80\xAF", {R, R, R}},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"a surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"a break inside",
         "\xE4\xB8"
         "a\xE4\xB8\xAD",
         {R, U'a', U'\u4E2D'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::Decode(c.text), c.codePoints) << c.what;
        // Validity is derived from the expected code points: a replacement among them means
        // ill-formed input, except where the text really contains the character U+FFFD.
        bool wellFormed = c.codePoints.find(R) == std::u32string::npos || c.text == "\xEF\xBF\xBD";
        EXPECT_EQ(Utf8::IsValid(c.text), wellFormed) << c.what;
        // What decoding gives is well-formed and reads back the same.
        std::string again = Utf8::Encode(c.codePoints);
        EXPECT_TRUE(Utf8::IsValid(again)) << c.what;
        EXPECT_EQ(Utf8::Decode(again), c.codePoints) << c.what;
        // Only well-formed text returns byte for byte. The two bytes 80 61 come back as four, EF
        // BF BD 61.
        if (wellFormed) {
            EXPECT_EQ(again, c.text) << c.what;
        }
    }
}

TEST(Utf8, LengthsAndCutsCountUtf16Units) {
    const std::string pair = "\xF0\x9F\x98\x80";  // one character, two units
    // A cut never splits a character. For "a" plus the emoji, two units have room for the "a" (1)
    // but not for the pair (1 + 2 = 3), so one byte is kept. A limit beyond the end keeps the
    // whole text.
    struct Case {
        std::string text;
        std::size_t length;
        std::size_t units, prefixBytes;  // a cut at `units` keeps `prefixBytes`
    } cases[] = {
        {"abc", 3, 2, 2},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2, 1, 3},
        {"a" + pair, 3, 2, 1},
        {pair + pair, 4, 3, 4},
        {"", 0, 5, 0},
        {"\xF0\x9F\x98"
         "ab",
         3, 1, 3},  // the cut-short emoji is one U+FFFD: one unit, three bytes
        {"\xFF\xFE", 2, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::Utf16Length(c.text), c.length) << c.text;
        EXPECT_EQ(Utf8::Utf16Length(c.text), Utf8::ToUtf16(c.text).size()) << c.text;
        EXPECT_EQ(Utf8::Utf16Prefix(c.text, c.units), c.prefixBytes) << c.text;
    }
}

TEST(Utf8, NoCharacterIsEncodedAsTheReplacement) {
    EXPECT_EQ(Utf8::Encode(U"a"), "a");
    // 0xD800 is a surrogate and 0x110000 lies above U+10FFFF, so each becomes the three bytes of
    // U+FFFD.
    EXPECT_EQ(Utf8::Encode(std::u32string{0xD800, 0x110000, U'b'}),
              "\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST(Utf8, Utf16BothWays) {
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. The NUL row passes a length because a plain literal would end at the NUL.
    struct Case {
        std::string text;
        std::u16string units;
    } cases[] = {
        {"a\xC3\xA9\xE4\xB8\xAD", u"a\u00E9\u4E2D"},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {std::string("\0", 1), std::u16string(1, u'\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::ToUtf16(c.text), c.units) << c.text;
        EXPECT_EQ(Utf8::FromUtf16(c.units), c.text) << c.text;
    }
    EXPECT_EQ(Utf8::ToUtf16("a\xF0\x9F\x98"), (std::u16string{u'a', 0xFFFD}));
    // D83D is followed by a letter and DE00 has no high half before it, so each is replaced while
    // the letter between them survives.
    EXPECT_EQ(Utf8::FromUtf16(std::u16string{0xD83D, u'a', 0xDE00}),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD")
        << "lone surrogates";
}

}  // namespace
