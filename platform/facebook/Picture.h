#pragma once
// An image answered by a graph request: its encoded bytes and content type. A plain value, shared
// read-only by whoever receives it.
#include <cstdint>
#include <string>
#include <vector>

namespace Facebook {

struct Picture {
    std::vector<std::uint8_t> Bytes;
    std::string ContentType;
};

}  // namespace Facebook
