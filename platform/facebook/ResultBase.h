#pragma once
// What every answer of the service carries: an error text (empty when there is none), whether the
// user cancelled, and the raw answer text. A plain value owned by whoever receives it.
#include <string>

namespace Facebook {

struct ResultBase {
    std::string Error;
    bool Cancelled = false;
    std::string RawResult;
};

}  // namespace Facebook
