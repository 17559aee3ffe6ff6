#pragma once
// Lower-case hexadecimal text for byte strings (hashes, keys). Stateless; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Hex {
  public:
    static std::string Encode(std::span<const uint8_t> bytes);
    // nullopt when the text has an odd length or a character that is not a hex digit.
    static std::optional<std::vector<uint8_t>> Decode(std::string_view text);
};

}  // namespace Engine
