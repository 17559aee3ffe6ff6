/*
 * These tests fix how maps of std::any values are turned into display text and JSON, and how JSON
 * is read back. ObjectMap keeps its keys in insertion order, which lets whole output strings be
 * compared. Reading gives typed values through ParseMap or plain texts through ParseStringMap, and
 * both refuse unsuitable input with Engine::RecordError.
 */
#include <gtest/gtest.h>

#include "libbase/ObjectValue.h"

using Qor::SDK::ObjectMap;
using Qor::SDK::ObjectValue;

namespace {

// A type the converter does not know: the text form shows [object], while the JSON form drops the
// key altogether.
struct Opaque {};

TEST(ObjectValueTest, TextAndJsonFormsOfMapValues) {
    ObjectMap inner{{"x", 1}};
    ObjectMap m;
    m["null"] = std::any();
    m["flag"] = true;
    m["int"] = -3;
    m["long"] = 10LL;
    // A float must print with its own shortest digits; widened to double first, it would come out
    // as 0.10000000149011612.
    m["float"] = 0.1f;
    m["double"] = 2.5;
    m["text"] = std::string("a b");
    m["literal"] = "lit";
    m["inner"] = inner;
    m["opaque"] = Opaque{};
    EXPECT_EQ(ObjectValue::MapText(m),
              "{null:, flag:True, int:-3, long:10, float:0.1, double:2.5, text:a b, literal:lit, "
              "inner:{x:1}, opaque:[object]}");
    EXPECT_EQ(
        ObjectValue::MapToJson(m).dump(),
        R"({"null":null,"flag":true,"int":-3,"long":10,"float":0.1,"double":2.5,"text":"a b","literal":"lit","inner":{"x":1}})");
}

}  // namespace

namespace {

using Qor::SDK::ObjectList;
using Qor::SDK::StringMap;

TEST(ObjectValueReadTest, JsonReadsIntoTypedValuesAndWritesBackTheSameText) {
    const std::string text =
        R"({"n":null,"b":false,"i":-7,"big":18446744073709551615,"f":1.5,"s":"x\"y","a":[1,"t",null],"o":{"k":{}}})";
    auto m = ObjectValue::ParseMap(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->at("n").has_value());
    EXPECT_EQ(std::any_cast<bool>(m->at("b")), false);
    EXPECT_EQ(std::any_cast<long long>(m->at("i")), -7);
    // This is the largest 64-bit unsigned number. It does not fit long long, so it is read as
    // unsigned long long, while -7 becomes long long.
    EXPECT_EQ(std::any_cast<unsigned long long>(m->at("big")), 18446744073709551615ULL);
    EXPECT_EQ(std::any_cast<double>(m->at("f")), 1.5);
    EXPECT_EQ(std::any_cast<std::string>(m->at("s")), "x\"y");
    EXPECT_EQ(std::any_cast<const ObjectList&>(m->at("a")).size(), 3u);
    EXPECT_TRUE(std::any_cast<const ObjectMap&>(std::any_cast<const ObjectMap&>(m->at("o")).at("k")).empty());
    EXPECT_EQ(ObjectValue::MapToJson(*m).dump(), text);
    // A null element has empty text but keeps its place, hence the separator before the closing
    // bracket.
    EXPECT_EQ(ObjectValue::Text(m->at("a")), "[1, t, ]");
}

TEST(ObjectValueReadTest, NullIsKeptApartFromEmptyAndOtherKindsAreRefused) {
    // JSON null gives an empty optional, whereas {} gives a map with no entries.
    EXPECT_FALSE(ObjectValue::ParseMap("null").has_value());
    auto empty = ObjectValue::ParseMap(" {} ");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    for (const char* bad : {"", "[1]", "3", "\"t\"", "{\"a\":", "{} x"})
        EXPECT_THROW(ObjectValue::ParseMap(bad), Engine::RecordError) << bad;
}

TEST(ObjectValueReadTest, TextMapReadsTextsAndScalarsAndRefusesNesting) {
    EXPECT_FALSE(ObjectValue::ParseStringMap("null").has_value());
    auto m = ObjectValue::ParseStringMap(R"({"a":"1","b":2,"c":true,"d":null})");
    ASSERT_TRUE(m.has_value());
    // Null turns into an empty text here, so writing the map back gives "" and not null, and
    // numbers come back quoted.
    EXPECT_EQ(*m, (StringMap{{"a", "1"}, {"b", "2"}, {"c", "true"}, {"d", ""}}));
    EXPECT_EQ(ObjectValue::StringMapToJson(*m).dump(), R"({"a":"1","b":"2","c":"true","d":""})");
    EXPECT_THROW(ObjectValue::ParseStringMap(R"({"a":[1]})"), Engine::RecordError);
    EXPECT_THROW(ObjectValue::ParseStringMap(R"({"a":{}})"), Engine::RecordError);
}

}  // namespace
