/*
 * Turns defaults into the same byte form that fetched values have, and parses those bytes on each
 * typed read. Because both sources end up as text, a default of 5 and a fetched "5" read alike.
 * The numeric reads insist that the whole trimmed text is consumed.
 */
#include "platform/firebase/ConfigValue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Firebase {
namespace {

// The view points into data, so it must not outlive the vector.
std::string_view Trimmed(const std::vector<std::uint8_t>& data) {
    std::string_view s(reinterpret_cast<const char*>(data.data()), data.size());
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Gives 0.1 as "0.1" and 3.0 as "3", independent of the locale.
std::string ShortestDouble(double d) {
    std::array<char, 64> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d);
    return ec == std::errc() ? std::string(buf.data(), end) : std::string("0");
}

}  // namespace

ConfigValue ConfigValue::FromDefault(const DefaultValue& v) {
    struct Visit {
        ConfigValue operator()(bool b) const {
            return {std::string(b ? "true" : "false"), ValueSource::DefaultValue};
        }
        ConfigValue operator()(std::int64_t i) const {
            return {std::to_string(i), ValueSource::DefaultValue};
        }
        ConfigValue operator()(double d) const { return {ShortestDouble(d), ValueSource::DefaultValue}; }
        ConfigValue operator()(const std::string& s) const { return {s, ValueSource::DefaultValue}; }
        ConfigValue operator()(const std::vector<std::uint8_t>& b) const {
            return {b, ValueSource::DefaultValue};
        }
    };
    return std::visit(Visit{}, v);
}

std::optional<std::int64_t> ConfigValue::LongValue() const {
    auto s = Trimmed(data_);
    // from_chars does not accept a leading plus, so "+7" is reduced to "7" first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "12.5" stops at the dot and "12abc" at the letter, so neither reaches the end; a number
    // beyond 64 bits sets ec.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ConfigValue::DoubleValue() const {
    auto s = Trimmed(data_);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<bool> ConfigValue::BooleanValue() const {
    std::string s(Trimmed(data_));
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* t : {"1", "true", "t", "yes", "y", "on"})
        if (s == t) return true;
    // Empty or blank text counts as false here, while the numeric reads answer nullopt for it.
    for (const char* f : {"0", "false", "f", "no", "n", "off", ""})
        if (s == f) return false;
    return std::nullopt;
}

}  // namespace Firebase
