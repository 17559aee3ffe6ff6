#pragma once
// Writes one NrbfRecord as a binary object-graph stream (MS-NRBF), laid out as the platform's
// binary formatter lays it out: header, the record's library, the record with member types, texts
// inline, each array member as a single primitive or string array record, each list as a List`1
// object (members _items, _size, _version) and its array after it, objects in the order they were
// first referenced, and the end marker. Stateless; any thread.
#include <string>

#include "libbase/NrbfRecord.h"

namespace Qor::LocalData {

class NrbfWriter {
  public:
    // The stream's bytes. Throws NrbfError for a value outside the subset (a char, decimal or
    // date primitive, or a primitive list of texts) and for a text that is not valid UTF-8.
    static std::string Write(const NrbfRecord& record);
    // The platform's name of a primitive type ("System.Int32").
    static const char* SystemTypeName(NrbfPrimitive type);
    // The full name of the library of the platform's own types.
    static const char* CoreLibrary();
};

}  // namespace Qor::LocalData
