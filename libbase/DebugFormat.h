#pragma once
// Composite formats with numbered arguments, as the system's log texts use them: "{0}", "{1,5}",
// "{0:0.0}", "{0:X2}", "{0:#00.0}", "{0:N2}", "{{" and "}}". Numbers follow the invariant culture:
// standard formats C, D, E, F, G, N, P, R (floating-point only) and X, and custom formats with
// 0 # . , % per mille, exponents (E+00, e-0), up to three sections and quoted literals; NaN,
// "Infinity" and "-Infinity" whatever the format. Alignment counts UTF-16 code units. The default
// text of a double or float is the shortest one that reads back as the same value (the platform's
// newer versions write that; older ones wrote 15 significant digits). A negative amount in the
// currency format is written in parentheses, (¤1.50), as the invariant culture does. A number
// written as zero never carries a minus sign, whatever the format (negative zero, and negative
// numbers that round to zero: "0.00", not "-0.00"). Thread-safe (no state).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/TypeName.h"

namespace Qor::Utils {

// A format that does not match its arguments (bad index, bad braces, unknown format).
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FormatArg {
    struct Int {
        long long v;
        int bits;  // width of the original type, for hexadecimal of negatives
    };
    struct UInt {
        unsigned long long v;
    };
    std::variant<std::monostate, bool, Int, UInt, double, float, std::string> value;

    FormatArg() = default;
    FormatArg(std::nullptr_t) {}
    FormatArg(bool b) : value(b) {}
    FormatArg(char c) : value(std::string(1, c)) {}
    FormatArg(const char* s) : value(s ? std::string(s) : std::string()) {
        if (!s) value = std::monostate{};
    }
    FormatArg(std::string s) : value(std::move(s)) {}
    FormatArg(std::string_view s) : value(std::string(s)) {}
    FormatArg(double d) : value(d) {}
    FormatArg(float f) : value(f) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool> &&
                 !std::is_same_v<T, char>)
    FormatArg(T v) : value(Int{v, static_cast<int>(sizeof(T) * 8)}) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T v) : value(UInt{v}) {}
    // Declared enumerations print their value names, others their numbers.
    template <class E>
        requires std::is_enum_v<E>
    FormatArg(E e) {
        if constexpr (Engine::DeclaredEnum<E>)
            value = Engine::EnumValueName(e);
        else
            value = Int{static_cast<long long>(e), 32};
    }
};

class DebugFormat {
  public:
    // Argument indices and alignment widths from this value up are format errors: the platform's
    // own limit (it pads any width below one million), kept so that a width read from a text can
    // never ask for more than a megabyte of blanks.
    static constexpr int kLimit = 1000000;

    // Fills the composite format with the arguments; throws FormatError on a mismatch.
    static std::string Format(const std::string& format, const std::vector<FormatArg>& args);
    // One value with one format text ("X2", "0.0", "" for the default form).
    static std::string FormatValue(const FormatArg& arg, const std::string& layout);
};

}  // namespace Qor::Utils
