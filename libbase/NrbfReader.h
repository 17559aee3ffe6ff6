#pragma once
// Reads the root record of a binary object-graph stream (MS-NRBF) in the subset of NrbfRecord:
// records in any member order of the stream, texts inline or referenced, arrays (single primitive,
// string and object arrays, and the one-dimensional general array record), lists as List`1
// objects, null runs, metadata shared between objects of one class, and libraries. It stops
// at the end marker (bytes behind it are ignored). Anything else, or a malformed stream, is an
// NrbfError. Bounds are checked against the input's length. Stateless; any thread.
#include <string_view>

#include "libbase/NrbfRecord.h"

namespace Qor::LocalData {

class NrbfReader {
  public:
    static NrbfRecord Read(std::string_view bytes);
};

}  // namespace Qor::LocalData
