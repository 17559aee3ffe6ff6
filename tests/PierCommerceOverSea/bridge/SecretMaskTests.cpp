/*
 * Checks that masking replaces the text of purchase tokens with three asterisks and leaves the
 * rest of the string as it was.
 */
#include <gtest/gtest.h>

#include "PierCommerceOverSea/SecretMask.h"

using Pier::SecretMask;

namespace {

TEST(SecretMaskTest, MasksTokenValuesInPlainAndQuotedJson) {
    struct Case {
        std::string in, out;
    };
    // An escaped quote doesn't end a value, a value cut off before its closing quote is still
    // masked with no quote added, and null stays null because there is no text to hide.
    const std::vector<Case> cases = {
        {R"({"purchaseToken":"abc","orderId":"o"})", R"({"purchaseToken":"***","orderId":"o"})"},
        {R"({"purchaseToken" : "a\"b", "x":1})", R"({"purchaseToken" : "***", "x":1})"},
        {R"(7|1|{"a":{"purchaseToken":"t1"},"b":[{"purchaseToken":"t2"}]}|m)",
         R"(7|1|{"a":{"purchaseToken":"***"},"b":[{"purchaseToken":"***"}]}|m)"},
        {R"({"data":"{\"purchaseToken\":\"secret\",\"k\":2}"})",
         R"({"data":"{\"purchaseToken\":\"***\",\"k\":2}"})"},
        {R"({"purchaseToken":"cut)", R"({"purchaseToken":"***)"},
        {R"({"purchaseToken":null})", R"({"purchaseToken":null})"},
        {"purchaseToken without JSON", "purchaseToken without JSON"},
        {"nothing here", "nothing here"},
    };
    for (auto& c : cases) EXPECT_EQ(SecretMask::Mask(c.in), c.out) << c.in;
}

}  // namespace
