#pragma once
// The error of binary object-graph files (MS-NRBF) that are malformed or hold something beyond
// records of numbers, booleans, texts and lists of them.
#include <stdexcept>

namespace Qor::LocalData {

struct NrbfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace Qor::LocalData
