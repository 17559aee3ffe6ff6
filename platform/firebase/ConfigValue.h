#pragma once
// One remote-configuration value: raw bytes and where they came from (the fetched and activated
// values, the defaults, or nothing at all). Typed reads answer nullopt when the text cannot be read
// as that type. A plain value; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/TypeName.h"

namespace Firebase {

enum class ValueSource { StaticValue = 0, DefaultValue = 1, RemoteValue = 2 };

// A default value as the game hands it over.
using DefaultValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

class ConfigValue {
  public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : data_(text.begin(), text.end()), source_(source) {}
    ConfigValue(std::vector<std::uint8_t> bytes, ValueSource source)
        : data_(std::move(bytes)), source_(source) {}
    // The text form of a default: "true"/"false", decimal numbers (the shortest text that reads back
    // as the same double), text and bytes as they are.
    static ConfigValue FromDefault(const DefaultValue& v);

    ValueSource Source() const { return source_; }
    std::string StringValue() const { return std::string(data_.begin(), data_.end()); }
    const std::vector<std::uint8_t>& ByteArrayValue() const { return data_; }
    // A whole decimal number (surrounding blanks allowed), in the 64-bit range.
    std::optional<std::int64_t> LongValue() const;
    // A finite decimal number (surrounding blanks allowed).
    std::optional<double> DoubleValue() const;
    // Case-insensitive "1", "true", "t", "yes", "y", "on" or "0", "false", "f", "no", "n", "off", "".
    std::optional<bool> BooleanValue() const;

  private:
    std::vector<std::uint8_t> data_;
    ValueSource source_ = ValueSource::StaticValue;
};

}  // namespace Firebase

QOR_ENUM_NAMES(Firebase::ValueSource, "ValueSource", {Firebase::ValueSource::StaticValue, "StaticValue"},
               {Firebase::ValueSource::DefaultValue, "DefaultValue"},
               {Firebase::ValueSource::RemoteValue, "RemoteValue"})
