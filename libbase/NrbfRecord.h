#pragma once
// One record of a binary object-graph file (MS-NRBF) in the subset that local data files use: a
// class with members that are numbers, booleans, texts (or null) and arrays or lists of numbers,
// booleans or texts. Members inherited from a base class carry the platform's names
// ("Base+member" for one the base keeps private). NrbfWriter writes it, NrbfReader reads it back, NrbfCodec
// maps it to a C++ record. A plain value; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Qor::LocalData {

// The platform's primitive type numbers (PrimitiveTypeEnumeration).
enum class NrbfPrimitive : std::uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

// Bytes of a primitive's fixed-size value in a stream; 0 for the kinds without a fixed size (Char,
// Decimal, Null, String).
inline int NrbfPrimitiveSize(NrbfPrimitive t) {
    switch (t) {
        case NrbfPrimitive::Boolean:
        case NrbfPrimitive::Byte:
        case NrbfPrimitive::SByte:
            return 1;
        case NrbfPrimitive::Int16:
        case NrbfPrimitive::UInt16:
            return 2;
        case NrbfPrimitive::Int32:
        case NrbfPrimitive::UInt32:
        case NrbfPrimitive::Single:
            return 4;
        case NrbfPrimitive::Int64:
        case NrbfPrimitive::UInt64:
        case NrbfPrimitive::Double:
        case NrbfPrimitive::TimeSpan:
        case NrbfPrimitive::DateTime:
            return 8;
        default:
            return 0;
    }
}

// A primitive value: its type and its bits, zero-extended (floats as their IEEE bits).
struct NrbfScalar {
    NrbfPrimitive type = NrbfPrimitive::Int32;
    std::uint64_t bits = 0;
    friend bool operator==(const NrbfScalar&, const NrbfScalar&) = default;
};

struct NrbfValue {
    enum class Kind { Primitive, String, PrimitiveList, StringList };
    Kind kind = Kind::Primitive;
    bool isNull = false;  // a null text or list
    bool array = false;   // lists: an array of the platform's (T[]), else a List`1 object
    NrbfScalar scalar;    // Primitive
    std::string text;     // String
    NrbfPrimitive element = NrbfPrimitive::Int32;   // PrimitiveList
    std::vector<std::uint64_t> items;               // PrimitiveList: the bits of each element
    std::vector<std::optional<std::string>> texts;  // StringList (nullopt: a null element)
    friend bool operator==(const NrbfValue&, const NrbfValue&) = default;
};

struct NrbfRecord {
    std::string className;    // full name, "LaunchLocalData"
    std::string libraryName;  // "Launch, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"
    std::vector<std::pair<std::string, NrbfValue>> members;  // in declaration order
    friend bool operator==(const NrbfRecord&, const NrbfRecord&) = default;
};

}  // namespace Qor::LocalData
