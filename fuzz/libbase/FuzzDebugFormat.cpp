// The composite formatter: any format string either fills in the arguments or raises FormatError.
// The first byte picks the kind of the arguments; the rest is the format string.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "libbase/DebugFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Qor::Utils::DebugFormat;
    using Qor::Utils::FormatArg;
    if (size == 0) return 0;
    std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    static const std::vector<std::vector<FormatArg>> sets = {
        {FormatArg(12345), FormatArg(-7), FormatArg(std::numeric_limits<long long>::min())},
        {FormatArg(0.04), FormatArg(-0.04), FormatArg(1.5e300)},
        {FormatArg(-0.0), FormatArg(std::numeric_limits<double>::quiet_NaN()),
         FormatArg(-std::numeric_limits<double>::infinity())},
        {FormatArg(1.25f), FormatArg(std::numeric_limits<float>::denorm_min()), FormatArg(3.4e38f)},
        {FormatArg(std::numeric_limits<unsigned long long>::max()), FormatArg(std::int8_t{-128}),
         FormatArg(true)},
        {FormatArg("text \xF0\x9F\x98\x80"), FormatArg(nullptr),
         FormatArg(std::numeric_limits<double>::max())},
        {FormatArg(5e-324), FormatArg(0.5), FormatArg(-999999.5)},
    };
    const auto& args = sets[data[0] % sets.size()];
    try {
        DebugFormat::Format(format, args);
    } catch (const Qor::Utils::FormatError&) {
    }
    // The whole input as one value's format text.
    std::string layout(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const auto& a : args) {
        try {
            DebugFormat::FormatValue(a, layout);
        } catch (const Qor::Utils::FormatError&) {
        }
    }
    return 0;
}
