#pragma once
// Purchase tokens are secrets of the store: any text that may carry one (an SDK answer's data, a
// native message) goes through Mask before it reaches a log line or the trace. Stateless; any
// thread.
#include <string>

namespace Qor::SDK {

class TokenMask {
  public:
    // The text with the value of every "purchaseToken" member (JSON text, quoted or not, also
    // inside text that is not valid JSON) replaced by "***".
    static std::string Mask(const std::string& text);
};

}  // namespace Qor::SDK
