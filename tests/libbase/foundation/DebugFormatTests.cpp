#include <gtest/gtest.h>

#include <limits>

#include "libbase/DebugFormat.h"

using Qor::Utils::DebugFormat;
using Qor::Utils::FormatArg;
using Qor::Utils::FormatError;

namespace {

TEST(DebugFormat, CompositeFormats) {
    struct Case {
        const char* fmt;
        std::vector<FormatArg> args;
        const char* out;
    } cases[] = {
        {"{0}", {42}, "42"},
        {"{1}-{0}", {"a", "b"}, "b-a"},
        {"{{{0}}}", {1}, "{1}"},
        {"[{0,5}][{0,-5}]", {"ab"}, "[   ab][ab   ]"},
        {"{0}", {true}, "True"},
        {"{0}", {nullptr}, ""},
        {"{0}", {0.1}, "0.1"},
        {"{0}", {1.5f}, "1.5"},
        {"{0}", {1e15}, "1E+15"},
        {"{0}", {0.00001}, "1E-05"},
        {"{0}", {-2.25}, "-2.25"},
        {"{0}", {123456.0}, "123456"},
        {"{0:0.0}", {3.14159}, "3.1"},
        {"{0:0.0}", {0.25}, "0.3"},
        {"{0:0.0}", {-0.25}, "-0.3"},
        {"{0:0.00}", {2}, "2.00"},
        {"{0:#00.0}", {5.55}, "05.6"},
        {"{0:#00.0}", {123.44}, "123.4"},
        {"{0:#.##}", {0.5}, ".5"},
        {"{0:#,##0}", {1234567}, "1,234,567"},
        {"{0:0%}", {0.256}, "26%"},
        {"{0:X2}", {10}, "0A"},
        {"{0:X2}", {255}, "FF"},
        {"{0:x}", {-1}, "ffffffff"},
        {"{0:D3}", {7}, "007"},
        {"{0:D3}", {-7}, "-007"},
        {"{0:F2}", {1.005}, "1.00"},
        {"{0:F2}", {0.125}, "0.13"},
        {"{0:F1}", {2}, "2.0"},
        {"{0:N2}", {1234.5}, "1,234.50"},
        {"{0:P1}", {0.1234}, "12.3 %"},
        {"{0:E2}", {12345.0}, "1.23E+004"},
        {"{0:00}", {5}, "05"},
        {"{0:0.#;(0.#);zero}", {-1.25}, "(1.3)"},
        {"{0:0.#;(0.#);zero}", {0}, "zero"},
    };
    for (auto& c : cases) EXPECT_EQ(DebugFormat::Format(c.fmt, c.args), c.out) << c.fmt;
}

// Default text of doubles and floats is the shortest round-trip form; it turns scientific only when
// the exponent reaches the larger of its digit count and 15 (7 for float). Grouped numbers round half
// away from zero.
TEST(DebugFormat, DefaultFloatingTextAndGroupedNumbers) {
    struct Case {
        const char* fmt;
        std::vector<FormatArg> args;
        const char* out;
    } cases[] = {
        {"{0}", {1234567890123456.0}, "1234567890123456"},
        {"{0}", {12345678901234567.0}, "12345678901234568"},
        {"{0}", {123456789012345678.0}, "1.2345678901234568E+17"},
        {"{0}", {1e16}, "1E+16"},
        {"{0}", {0.1 + 0.2}, "0.30000000000000004"},
        {"{0}", {12345678.0f}, "12345678"},
        {"{0}", {1e7f}, "1E+07"},
        {"{0}", {1234567.0f}, "1234567"},
        {"{0}", {0.1f}, "0.1"},
        {"{0:N0}", {1234567.5}, "1,234,568"},
        {"{0:N0}", {-1234.5}, "-1,235"},
        {"{0:N0}", {999}, "999"},
        {"{0:F2}", {-3.14159}, "-3.14"},
        {"{0:0.0}", {12.96f}, "13.0"},
        {"{0:0.0}", {0.35f}, "0.4"},  // a float shows 7 digits to a custom format: 0.3500000
        {"{0:0.0}", {0.35}, "0.4"},
        {"{0:F1}", {0.35f}, "0.3"},  // F rounds the exact value 0.34999999...
        {"{0:#00.0}", {7.25f}, "07.3"},
    };
    for (auto& c : cases) EXPECT_EQ(DebugFormat::Format(c.fmt, c.args), c.out) << c.fmt << " " << c.out;
}

// What the invariant culture writes where the two forms once differed.
TEST(DebugFormat, PlatformTextsOfInfinitySectionsExponentsAndWidths) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* fmt;
        std::vector<FormatArg> args;
        const char* out;
    } cases[] = {
        {"{0}|{1}", {inf, -inf}, "Infinity|-Infinity"},
        {"{0:F2}|{1:0.0}|{2:E3}",
         {inf, -inf, std::numeric_limits<float>::infinity()},
         "Infinity|-Infinity|Infinity"},
        {"{0:0.0;(0.0);zero}", {nan}, "NaN"},
        // A number that rounds to zero in its section is written by the zero section.
        {"{0:0.0;(0.0);zero}", {0.04}, "zero"},
        {"{0:0.0;(0.0);zero}", {-0.04}, "zero"},
        {"{0:0.0;(0.0)}", {-0.04}, "0.0"},
        {"{0:0.0;(0.0)}", {-0.06}, "(0.1)"},
        {"{0:0.0;(0.0);zero}", {0.06}, "0.1"},
        {"{0:0.0;;zero}", {-1.5}, "-1.5"},
        {"{0:#;(#);zero}", {-0.4}, "zero"},
        // A number written as zero has no sign, in every format.
        {"{0}|{0:0.0}|{0:F1}|{0:N2}|{0:E1}|{0:G3}", {-0.0}, "0|0.0|0.0|0.00|0.0E+000|0"},
        {"{0:F1}|{0:N0}|{0:C0}|{0:P0}|{0:E0}", {-0.0001}, "0.0|0|\u00A40|0 %|-1E-004"},
        // Currency: a negative amount in parentheses.
        {"{0:C2}|{1:C2}|{2:C}", {-1.5, 1.5, -1234.567}, "(\u00A41.50)|\u00A41.50|(\u00A41,234.57)"},
        {"{0:C0}", {-7}, "(\u00A47)"},
        // Custom exponents.
        {"{0:0.0E+00}", {12345}, "1.2E+04"},
        {"{0:0.0E+00}", {12345.0}, "1.2E+04"},
        {"{0:0.00e-0}", {0.000123}, "1.23e-4"},
        {"{0:0.0E0}", {99999}, "1.0E5"},
        {"{0:0.0E+00}", {0}, "0.0E+00"},
        {"{0:0.0E+0}", {-12345}, "-1.2E+4"},
        {"{0:##0.0E+0}", {12345}, "123.5E+2"},
        {"{0:0.###E-000}", {0.5f}, "5E-001"},
        {"{0:0.0E+00 'm'}", {1500.0}, "1.5E+03 m"},
        {"{0:0.0E}", {2.5}, "2.5E"},  // no exponent digit: the letter is text
        // A scientific zero keeps the first digit of its mantissa.
        {"{0:#E+0}|{0:##E+00}|{0:#.##E+0}|{1:#E+0}", {0.0, 0}, "0E+0|0E+00|0E+0|0E+0"},
        {"{0:#E+0}|{1:#.##E+0}", {1234.0, -0.5}, "1E+3|-5E-1"},
        // Widths count UTF-16 code units: an emoji is two of them.
        {"[{0,3}]", {"\xF0\x9F\x98\x80"}, "[ \xF0\x9F\x98\x80]"},
        {"[{0,-4}]", {"\xC3\xA9\xF0\x9F\x98\x80"}, "[\xC3\xA9\xF0\x9F\x98\x80 ]"},
        {"[{0,2}]", {"\xE4\xB8\xAD"}, "[ \xE4\xB8\xAD]"},
    };
    for (auto& c : cases) EXPECT_EQ(DebugFormat::Format(c.fmt, c.args), c.out) << c.fmt;
}

// Widths up to the platform's limit pad; from it on the format is refused.
TEST(DebugFormat, WidthsBelowTheLimitPadAndTheLimitIsAnError) {
    const int width = DebugFormat::kLimit - 1;
    for (const char* sign : {"", "-"}) {
        std::string text =
            DebugFormat::Format("{0," + std::string(sign) + std::to_string(width) + "}", {"x"});
        ASSERT_EQ(text.size(), static_cast<std::size_t>(width)) << sign;
        EXPECT_EQ(*sign ? text.front() : text.back(), 'x');
    }
    EXPECT_EQ(DebugFormat::Format("{0,100001}", {1}).size(), 100001u);
    EXPECT_THROW(DebugFormat::Format("{0," + std::to_string(DebugFormat::kLimit) + "}", {1}), FormatError);
    EXPECT_THROW(DebugFormat::Format("{" + std::to_string(DebugFormat::kLimit) + "}", {1}), FormatError);
}

TEST(DebugFormat, MismatchesAreErrors) {
    for (const char* bad : {"{1}", "{", "}", "{a}", "{0", "{0,}", "{0:D2"})
        EXPECT_THROW(DebugFormat::Format(bad, {1}), FormatError) << bad;
    EXPECT_THROW(DebugFormat::Format("{0:D2}", {1.5}), FormatError) << "D is for integers";
    struct Case {
        const char* fmt;
        FormatArg arg;
    } errors[] = {
        {"{0:R}", FormatArg(5)},                                   // round-trip is for floating-point numbers
        {"{0:r}", FormatArg(5u)},        {"{0:Z}", FormatArg(5)},  // no such standard format
        {"{0:Q3}", FormatArg(1.5)},      {"{0:X}", FormatArg(1.5)},
        {"{0:0.0E+0#}", FormatArg(1.5)},  // digits after the exponent are refused, not guessed
        {"{0:E+0}", FormatArg(1.5)},      // an exponent without a digit before it
    };
    for (const auto& c : errors) EXPECT_THROW(DebugFormat::Format(c.fmt, {c.arg}), FormatError) << c.fmt;
    EXPECT_EQ(DebugFormat::Format("{0:R}", {0.1}), "0.1");
}

}  // namespace
