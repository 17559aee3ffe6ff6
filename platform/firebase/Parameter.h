#pragma once
// One analytics event parameter: a name and a 64-bit integer, a 64-bit floating-point or a text
// value. A plain value; any thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace Firebase {

class Parameter {
  public:
    using Value = std::variant<std::int64_t, double, std::string>;

    Parameter(std::string name, std::int64_t v) : name_(std::move(name)), value_(v) {}
    Parameter(std::string name, double v) : name_(std::move(name)), value_(v) {}
    Parameter(std::string name, std::string v) : name_(std::move(name)), value_(std::move(v)) {}
    Parameter(std::string name, const char* v) : name_(std::move(name)), value_(std::string(v ? v : "")) {}

    const std::string& Name() const { return name_; }
    const Value& GetValue() const { return value_; }
    // The value as JSON (a number or a string).
    nlohmann::ordered_json JsonValue() const;
    // "name:value", for log lines.
    std::string ToString() const;

    friend bool operator==(const Parameter&, const Parameter&) = default;

  private:
    std::string name_;
    Value value_;
};

}  // namespace Firebase
