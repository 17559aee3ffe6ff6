#pragma once
// The contract of a local data record that can fill itself with its first-run values.
#include <any>

namespace Qor::LocalData {

class ILocalData {
  public:
    virtual ~ILocalData() = default;
    virtual void Default(const std::any& param) = 0;
};

}  // namespace Qor::LocalData
