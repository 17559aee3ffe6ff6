#pragma once
// The one exception type of the asset layer: thrown by synchronous calls that fail (raw-file loads,
// parsing a pack file, building a pack). Its text says what failed and why.
#include <stdexcept>
#include <string>

namespace Assets {

class AssetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Assets
