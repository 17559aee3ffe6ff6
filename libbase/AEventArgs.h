#pragma once
// Base of the arguments of typed global messages. The sender creates them; subscribers share them
// and may keep them.
#include <memory>

namespace Qor::EventSystem::EventDispatcher {

class AEventArgs {
  public:
    virtual ~AEventArgs() = 0;

    // The instance viewed as T, or null when it is not a T.
    template <class T>
    static std::shared_ptr<T> Parse(const std::shared_ptr<AEventArgs>& instance) {
        return std::dynamic_pointer_cast<T>(instance);
    }
};

inline AEventArgs::~AEventArgs() = default;

}  // namespace Qor::EventSystem::EventDispatcher
