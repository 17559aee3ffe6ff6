/*
 * Pins down how ConfigValue reads its stored text as typed values. A table of raw texts goes
 * through the integer, floating-point and boolean readers, where a text that does not fit gives an
 * empty optional. Values built from typed defaults are then read back through the same readers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/firebase/ConfigValue.h"

using namespace Firebase;

namespace {

// The readers judge a text independently: "1" is 1, 1.0 and true, while "42" has no boolean and
// "1e3" is a double but no integer. The last row is 2^63, one above the largest int64, so just the
// double read succeeds.
TEST(ConfigValueTest, TypedReadsOfTexts) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> asLong;
        std::optional<double> asDouble;
        std::optional<bool> asBool;
    } cases[] = {
        {"42", 42, 42.0, std::nullopt},
        {" -7 ", -7, -7.0, std::nullopt},
        {"+5", 5, 5.0, std::nullopt},
        {"1", 1, 1.0, true},
        {"0", 0, 0.0, false},
        {"2.5", std::nullopt, 2.5, std::nullopt},
        {"1e3", std::nullopt, 1000.0, std::nullopt},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"42abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, false},
        {"TRUE", std::nullopt, std::nullopt, true},
        {"off", std::nullopt, std::nullopt, false},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808.0, std::nullopt},
    };
    for (auto& c : cases) {
        ConfigValue v(std::string(c.text), ValueSource::RemoteValue);
        EXPECT_EQ(v.LongValue(), c.asLong) << '"' << c.text << '"';
        EXPECT_EQ(v.DoubleValue(), c.asDouble) << '"' << c.text << '"';
        EXPECT_EQ(v.BooleanValue(), c.asBool) << '"' << c.text << '"';
        // The raw text comes back untouched, so " -7 " keeps the spaces that the number readers
        // skip.
        EXPECT_EQ(v.StringValue(), c.text);
    }
}

TEST(ConfigValueTest, DefaultsReadBackAsTheyWereGiven) {
    EXPECT_EQ(ConfigValue::FromDefault(true).StringValue(), "true");
    EXPECT_EQ(ConfigValue::FromDefault(true).BooleanValue(), true);
    EXPECT_EQ(ConfigValue::FromDefault(std::int64_t{-12}).LongValue(), -12);
    // Printing with 17 significant digits would give 0.10000000000000001 here.
    EXPECT_EQ(ConfigValue::FromDefault(0.1).StringValue(), "0.1");
    EXPECT_EQ(ConfigValue::FromDefault(0.1).DoubleValue(), 0.1);
    EXPECT_EQ(ConfigValue::FromDefault(std::string("x y")).StringValue(), "x y");
    auto bytes = ConfigValue::FromDefault(std::vector<std::uint8_t>{0, 255, 10});
    EXPECT_EQ(bytes.ByteArrayValue(), (std::vector<std::uint8_t>{0, 255, 10}));
    EXPECT_EQ(bytes.Source(), ValueSource::DefaultValue);
}

}  // namespace
