#pragma once
// Purchase tokens are secrets: a text about to be logged or traced has the value of every
// "purchaseToken" member masked, in plain JSON and in JSON quoted inside a JSON text (\"...\").
// Stateless; any thread.
#include <string>
#include <string_view>

namespace Pier {

class SecretMask {
  public:
    static constexpr std::string_view kMask = "***";
    // The text with each token value replaced by kMask; everything else unchanged.
    static std::string Mask(std::string_view text);
    // Cheap test whether Mask could change the text.
    static bool MayHoldSecret(std::string_view text);
};

}  // namespace Pier
