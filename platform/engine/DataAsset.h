#pragma once
// Base of data assets loaded from the built-in resources (a record of named fields).
#include "platform/engine/Object.h"

namespace Engine {

class DataAsset : public Object {
  public:
    using Object::Object;
};

}  // namespace Engine
