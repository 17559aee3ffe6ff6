#pragma once
// The numbers a binary object-graph stream (MS-NRBF) marks its records and member types with, as the
// published format numbers them: the record type that starts every record (RecordTypeEnumeration)
// and the kind of each member of a class record (BinaryTypeEnumeration). NrbfWriter writes them and
// NrbfReader reads them; the primitive type numbers are NrbfPrimitive (NrbfRecord.h). Constants only.
#include <cstdint>

namespace Qor::LocalData::Nrbf {

enum RecordType : std::uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

enum BinaryType : std::uint8_t {
    kPrimitive = 0,
    kString = 1,
    kObject = 2,
    kSystemClass = 3,
    kClass = 4,
    kObjectArray = 5,
    kStringArray = 6,
    kPrimitiveArray = 7,
};

}  // namespace Qor::LocalData::Nrbf
