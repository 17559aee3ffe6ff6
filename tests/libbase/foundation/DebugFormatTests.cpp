#include <gtest/gtest.h>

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

TEST(DebugFormat, MismatchesAreErrors) {
    for (const char* bad : {"{1}", "{", "}", "{a}", "{0", "{0,}", "{0:D2"})
        EXPECT_THROW(DebugFormat::Format(bad, {1}), FormatError) << bad;
    EXPECT_THROW(DebugFormat::Format("{0:D2}", {1.5}), FormatError) << "D is for integers";
}

}  // namespace
