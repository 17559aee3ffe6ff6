// Purchase tokens in texts that reach a log: JSON, escaped JSON inside a text, text that is not
// JSON, several tokens, and texts without one.
#include <gtest/gtest.h>

#include "libresdk/TokenMask.h"

using Qor::SDK::TokenMask;

TEST(TokenMask, MasksEveryTokenValueAndNothingElse) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"orderId":"A","purchaseToken":"abc.def","x":1})", R"({"orderId":"A","purchaseToken":"***","x":1})"},
        {R"([{"purchaseToken" : "a\"b"},{"purchaseToken":"c"}])", R"([{"purchaseToken" : "***"},{"purchaseToken":"***"}])"},
        {R"({"data":"{\"purchaseToken\":\"abc\",\"q\":1}"})", R"({"data":"{\"purchaseToken\":\"***\",\"q\":1}"})"},
        {R"({"purchaseToken":12345})", R"({"purchaseToken":***})"},
        {"1|1|{\"purchaseToken\":\"tok\"|msg", "1|1|{\"purchaseToken\":\"***\"|msg"},
        {R"({"purchaseToken":"unterminated)", R"({"purchaseToken":"***")"},
        {"purchaseToken=abc,next", "purchaseToken=***,next"},
        {"the purchaseToken is missing", "the purchaseToken is missing"},
        {R"({"purchaseTokenX":"abc"})", R"({"purchaseTokenX":"abc"})"},
        {"", ""},
        {"purchaseToken", "purchaseToken"},
    };
    for (auto& c : cases) EXPECT_EQ(TokenMask::Mask(c.in), c.out) << c.in;
}
