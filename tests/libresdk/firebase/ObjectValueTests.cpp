/*
 * Checks how a map of std::any values is turned into display text and into JSON, including empty,
 * nested and unsupported values.
 */
#include <gtest/gtest.h>

#include "libresdk/ObjectValue.h"

using Qor::SDK::ObjectMap;
using Qor::SDK::ObjectValue;

namespace {

struct Opaque {};

TEST(ObjectValueTest, TextAndJsonFormsOfMapValues) {
    ObjectMap inner{{"x", 1}};
    ObjectMap m;
    m["null"] = std::any();
    m["flag"] = true;
    m["int"] = -3;
    m["long"] = 10LL;
    m["float"] = 0.1f;
    m["double"] = 2.5;
    m["text"] = std::string("a b");
    m["literal"] = "lit";
    m["inner"] = inner;
    m["opaque"] = Opaque{};
    EXPECT_EQ(ObjectValue::MapText(m),
              "{null:, flag:True, int:-3, long:10, float:0.1, double:2.5, text:a b, literal:lit, "
              "inner:{x:1}, opaque:[object]}");
    // Opaque has no JSON form, so its key is left out here, while the text form keeps the key and
    // prints [object].
    EXPECT_EQ(
        ObjectValue::MapToJson(m).dump(),
        R"({"null":null,"flag":true,"int":-3,"long":10,"float":0.1,"double":2.5,"text":"a b","literal":"lit","inner":{"x":1}})");
}

}  // namespace
