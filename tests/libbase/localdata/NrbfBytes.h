#pragma once
// Binary object-graph streams written by hand, field by field, from the published stream format.
#include <cstdint>
#include <string>

struct Bytes {
    std::string b;
    Bytes& u8(int v) {
        b += static_cast<char>(v);
        return *this;
    }
    Bytes& i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& str(const std::string& s) {  // LengthPrefixedString; every text here is shorter than 128 bytes
        b += static_cast<char>(s.size());
        b += s;
        return *this;
    }
    Bytes& header() { return u8(0x00).i32(1).i32(-1).i32(1).i32(0); }
    Bytes& library();  // BinaryLibrary 2, the tests' own assembly
};
inline const std::string kLib = "Tests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline const std::string kCore =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
inline const std::string kListOfString = "System.Collections.Generic.List`1[[System.String, " + kCore + "]]";
inline const std::string kListOfInt = "System.Collections.Generic.List`1[[System.Int32, " + kCore + "]]";
inline Bytes& Bytes::library() {
    return u8(0x0C).i32(2).str(kLib);
}
