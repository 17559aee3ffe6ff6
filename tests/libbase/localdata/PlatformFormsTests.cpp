// Files as the platform writes them: numbers JSON has no literal for, integer limits, array members
// and inherited members of the binary form. The binary streams are written here by hand, record by
// record, from the published format.
#include <bit>
#include <cmath>
#include <limits>

#include "LocalDataFixture.h"
#include "NrbfBytes.h"
#include "libbase/NrbfError.h"

using namespace Qor::LocalData;

namespace {
struct Numbers {
    double d = 0;
    float f = 0;
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    bool on = false;
    std::optional<double> maybe;
    std::vector<double> series;
    QOR_FIELDS(Numbers, d, f, i32, i64, u64, on, maybe, series)
};
struct Scores {
    DataArray<std::int32_t> levels;  // int[] on the platform
    DataArray<std::string> names;    // string[]
    std::vector<std::int32_t> list;  // List<int>
    QOR_FIELDS(Scores, levels, names, list)
};
struct SaveBase {
    std::int32_t seed = 0;  // private in the platform's class
    std::string owner;
    QOR_FIELDS(SaveBase, seed, owner)
};
struct LevelSave : SaveBase {
    std::int32_t stars = 0;
    QOR_FIELDS_DERIVED(LevelSave, SaveBase, stars)
};
struct Flipped {  // Scores with lists for arrays and the other way round
    std::vector<std::int32_t> levels;
    std::vector<std::string> names;
    DataArray<std::int32_t> list;
    QOR_FIELDS(Flipped, levels, names, list)
};
struct Ratio {
    float f = 0;
    QOR_FIELDS(Ratio, f)
};
struct Shadow : SaveBase {
    std::int32_t seed2 = 0;
    QOR_FIELDS_DERIVED(Shadow, SaveBase, seed2)
};
}  // namespace

QOR_CLASS_NAME(Numbers, "Numbers", "Tests.Numbers")
QOR_LOCAL_DATA(Numbers, "Tests")
QOR_CLASS_NAME(Scores, "Scores", "Tests.Scores")
QOR_LOCAL_DATA(Scores, "Tests")
QOR_CLASS_NAME(SaveBase, "SaveBase", "Tests.SaveBase")
QOR_LOCAL_DATA(SaveBase, "Tests")
QOR_LOCAL_DATA_PRIVATE(SaveBase, seed)
QOR_CLASS_NAME(LevelSave, "LevelSave", "Tests.LevelSave")
QOR_LOCAL_DATA_DERIVED(LevelSave, SaveBase, "Tests")
QOR_CLASS_NAME(Flipped, "Flipped", "Tests.Flipped")
QOR_LOCAL_DATA(Flipped, "Tests")
QOR_CLASS_NAME(Ratio, "Ratio", "Tests.Ratio")
QOR_LOCAL_DATA(Ratio, "Tests")
QOR_CLASS_NAME(Shadow, "Shadow", "Tests.Shadow")
QOR_LOCAL_DATA_DERIVED(Shadow, SaveBase, "Tests")

namespace {

using PlatformFormsTest = LocalDataFixture;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string ErrorOf(const std::string& json) {
    try {
        TypedJson::ReadRecord<Numbers>(Engine::Json::parse(json));
    } catch (const Engine::RecordError& e) {
        return e.what();
    }
    return "";
}

TEST_F(PlatformFormsTest, NonFiniteNumbersAreThePlatformsTexts) {
    Numbers n;
    n.d = std::numeric_limits<double>::quiet_NaN();
    n.f = -std::numeric_limits<float>::infinity();
    n.maybe = kInf;
    n.series = {kInf, -kInf, 0.5};
    LocalDataUtils::SaveToFile(n);
    const std::string text = ReadFile(data / "Numbers.json");
    EXPECT_NE(text.find("\"d\": \"NaN\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"f\": \"-Infinity\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"maybe\": \"Infinity\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Infinity\",\n      \"-Infinity\",\n      0.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("null"), std::string::npos) << text;

    auto back = LocalDataUtils::LoadFromFile<Numbers>();
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->d));
    EXPECT_EQ(back->f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(back->maybe, kInf);
    EXPECT_EQ(back->series, (std::vector<double>{kInf, -kInf, 0.5}));

    // Numbers as numbers still read; only those three texts stand for numbers.
    auto plain = TypedJson::ReadRecord<Numbers>(Engine::Json::parse(R"({"d": 2.5, "f": "Infinity"})"));
    EXPECT_EQ(plain->d, 2.5);
    EXPECT_EQ(plain->f, std::numeric_limits<float>::infinity());
    EXPECT_NE(ErrorOf(R"({"d": "1.5"})").find("d: "), std::string::npos);
    EXPECT_NE(ErrorOf(R"({"d": "nan"})").find("d: "), std::string::npos);
}

// A double beyond the float range becomes the float's largest value or an infinity, as the
// platform's conversion rounds it, in both forms.
TEST_F(PlatformFormsTest, DoublesBeyondTheFloatRangeNarrowAsThePlatformRounds) {
    const float max = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        double d;
        float f;
    } cases[] = {{1e300, inf},           {-1e39, -inf}, {3.4028235e38, max}, {0x1.fffffefp+127, max},
                 {0x1.ffffffp+127, inf}, {0.1, 0.1f}};
    for (const auto& c : cases) {
        auto n = TypedJson::ReadRecord<Numbers>(Engine::Json{{"f", c.d}});
        EXPECT_EQ(n->f, c.f) << c.d;
        NrbfRecord r;
        r.className = "Tests.Ratio";
        r.libraryName = "Tests";
        NrbfValue v;
        v.scalar = {NrbfPrimitive::Double, std::bit_cast<std::uint64_t>(c.d)};
        r.members = {{"f", v}};
        Ratio ratio;
        NrbfCodec::FromRecord(r, ratio);
        EXPECT_EQ(ratio.f, c.f) << c.d;
    }
}

TEST_F(PlatformFormsTest, NullWhereAValueIsDeclaredIsAnErrorNamingTheMember) {
    for (const char* member : {"d", "f", "i32", "i64", "u64", "on"}) {
        std::string why = ErrorOf(std::string("{\"") + member + "\": null}");
        EXPECT_EQ(why.rfind(std::string(member) + ": ", 0), 0u) << member << ": " << why;
    }
    EXPECT_EQ(ErrorOf(R"({"series": {"$values": [1, null]}})").rfind("series: ", 0), 0u);
    // A nullable member and a missing one are no error.
    auto n = TypedJson::ReadRecord<Numbers>(Engine::Json::parse(R"({"maybe": null})"));
    EXPECT_FALSE(n->maybe);
}

TEST_F(PlatformFormsTest, IntegerMembersTakeExactlyTheirRange) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"i64": 9223372036854775807})", true},
        {R"({"i64": 9223372036854775808.0})", false},  // 2^63: max() rounded to a double
        {R"({"i64": 9223372036854774784.0})", true},   // the largest double below 2^63
        {R"({"i64": -9223372036854775808.0})", true},  // -2^63 is exact
        {R"({"i64": -9223372036854777856.0})", false},
        {R"({"u64": 18446744073709551615})", true},
        {R"({"u64": 18446744073709551616.0})", false},  // 2^64
        {R"({"u64": 18446744073709549568.0})", true},
        {R"({"u64": -1})", false},
        {R"({"i32": 2147483647.0})", true},
        {R"({"i32": 2147483648.0})", false},
        {R"({"i32": -2147483648.0})", true},
        {R"({"i32": -2147483649.0})", false},
        {R"({"i32": 1.5})", false},
        {R"({"i64": 1e300})", false},
    };
    for (const auto& c : cases) {
        std::string why = ErrorOf(c.json);
        if (c.ok) {
            EXPECT_EQ(why, "") << c.json;
        } else {
            EXPECT_NE(why, "") << c.json;
            EXPECT_TRUE(why.rfind("i64: ", 0) == 0 || why.rfind("u64: ", 0) == 0 ||
                        why.rfind("i32: ", 0) == 0)
                << c.json << ": " << why;
        }
    }
    // The record codec that other stored records (the clock's) read through checks the same.
    struct Ticks {
        std::int64_t t = 0;
        QOR_FIELDS(Ticks, t)
    };
    EXPECT_THROW(Engine::ParseJson<Ticks>(R"({"t": 9223372036854775808.0})"), Engine::RecordError);
    EXPECT_EQ(Engine::ParseJson<Ticks>(R"({"t": -9223372036854775808.0})").t,
              std::numeric_limits<std::int64_t>::min());
}

TEST_F(PlatformFormsTest, ArrayMembersCarryTheArrayTypeNameInJson) {
    Scores s;
    s.levels = {1, 2};
    s.names = {"a"};
    s.list = {9};
    Engine::Json j = TypedJson::Write(s);
    EXPECT_EQ(j["levels"]["$type"], "System.Int32[], mscorlib");
    EXPECT_EQ(j["names"]["$type"], "System.String[], mscorlib");
    EXPECT_EQ(j["list"]["$type"], "System.Collections.Generic.List`1[[System.Int32, mscorlib]], mscorlib");
    LocalDataUtils::UseEncrypt(true);
    LocalDataUtils::SaveToFile(s);
    auto saved = LocalDataUtils::LoadFromFile<Scores>();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->levels, s.levels);
    EXPECT_EQ(saved->names, s.names);
    EXPECT_EQ(saved->list, s.list);
    LocalDataUtils::UseEncrypt(false);
    // Either wrapper, or a bare array, reads into either kind of member.
    auto back = TypedJson::ReadRecord<Scores>(Engine::Json::parse(
        R"({"levels": {"$type": "System.Collections.Generic.List`1[[System.Int32, mscorlib]], mscorlib",
                       "$values": [3]},
            "names": ["x", null], "list": {"$type": "System.Int32[], mscorlib", "$values": [4, 5]}})"));
    EXPECT_EQ(back->levels, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(back->names, (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(back->list, (std::vector<std::int32_t>{4, 5}));
}

// ---- the binary form ------------------------------------------------------------------------

// Scores{levels {1, 2}, names {"a", null, "c"}, list {9}} as the platform's formatter writes it.
std::string ScoresFile() {
    Bytes s;
    s.header().library();
    s.u8(0x05).i32(1).str("Tests.Scores").i32(3).str("levels").str("names").str("list");
    s.u8(7).u8(6).u8(3);                                // PrimitiveArray, StringArray, SystemClass
    s.u8(8).str(kListOfInt).i32(2);                     // Int32 elements; the list's class; library 2
    s.u8(0x09).i32(3).u8(0x09).i32(4).u8(0x09).i32(5);  // MemberReference x3
    s.u8(0x0F).i32(3).i32(2).u8(8).i32(1).i32(2);       // ArraySinglePrimitive 3: Int32 1, 2
    s.u8(0x11).i32(4).i32(3);                           // ArraySingleString 4, length 3
    s.u8(0x06).i32(6).str("a").u8(0x0A).u8(0x06).i32(7).str("c");
    s.u8(0x04).i32(5).str(kListOfInt).i32(3).str("_items").str("_size").str("_version");
    s.u8(7).u8(0).u8(0).u8(8).u8(8).u8(8);
    s.u8(0x09).i32(8).i32(1).i32(1);
    s.u8(0x0F).i32(8).i32(1).u8(8).i32(9);
    s.u8(0x0B);
    return s.b;
}

// LevelSave{seed 7, owner "me", stars 3}: the record's own member, the inherited public one, then
// the base's private one under its class's name.
std::string LevelSaveFile(const std::string& seedName = "SaveBase+seed") {
    Bytes s;
    s.header().library();
    s.u8(0x05).i32(1).str("Tests.LevelSave").i32(3).str("stars").str("owner").str(seedName);
    s.u8(0).u8(1).u8(0).u8(8).u8(8).i32(2);  // Primitive, String, Primitive; Int32, Int32; library 2
    s.i32(3).u8(0x06).i32(3).str("me").i32(7);
    s.u8(0x0B);
    return s.b;
}

TEST_F(PlatformFormsTest, ArrayMembersAreArrayRecords) {
    Scores s;
    s.levels = {1, 2};
    s.names = {"a", "", "c"};
    s.list = {9};
    // An empty text and a null one are the same to a std::string member; the platform's null
    // element comes back as an empty text, and this record writes it as an empty text.
    WriteFile(data / "Scores.bin", ScoresFile());
    auto read = LocalDataUtils::LoadBinFromFile<Scores>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->levels, s.levels);
    EXPECT_EQ(read->names, s.names);
    EXPECT_EQ(read->list, s.list);

    NrbfRecord r = NrbfCodec::ToRecord(Scores{});
    r.members[0].second.items = {1, 2};
    r.members[1].second.texts = {"a", std::nullopt, "c"};
    r.members[2].second.items = {9};
    EXPECT_EQ(NrbfWriter::Write(r), ScoresFile()) << "byte for byte as the platform";

    LocalDataUtils::SaveBinToFile(*read);
    auto again = LocalDataUtils::LoadBinFromFile<Scores>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->names, s.names);
    NrbfRecord back = NrbfReader::Read(ReadFile(data / "Scores.bin"));
    EXPECT_TRUE(back.members[0].second.array);
    EXPECT_TRUE(back.members[1].second.array);
    EXPECT_FALSE(back.members[2].second.array);
}

TEST_F(PlatformFormsTest, ListsAndArraysReadIntoEitherKindOfMember) {
    NrbfRecord r = NrbfReader::Read(ScoresFile());
    Flipped f;
    NrbfCodec::FromRecord(r, f);
    EXPECT_EQ(f.levels, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(f.names, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(f.list, (std::vector<std::int32_t>{9}));

    // The general array record (one dimension, zero-based) of another writer reads as an array.
    Bytes s;
    s.header().library();
    s.u8(0x05).i32(1).str("Tests.Scores").i32(3).str("levels").str("names").str("list");
    s.u8(7).u8(6).u8(7).u8(8).u8(8).i32(2);
    s.u8(0x09).i32(3).u8(0x0A).u8(0x09).i32(4);
    s.u8(0x07).i32(3).u8(0).i32(1).i32(2).u8(0).u8(8).i32(5).i32(6);  // BinaryArray: Single, Int32
    s.u8(0x07).i32(4).u8(0).i32(1).i32(1).u8(0).u8(8).i32(7);
    s.u8(0x0B);
    WriteFile(data / "Scores.bin", s.b);
    auto other = LocalDataUtils::LoadBinFromFile<Scores>();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->levels, (std::vector<std::int32_t>{5, 6}));
    EXPECT_TRUE(other->names.empty()) << "a null array";
    EXPECT_EQ(other->list, (std::vector<std::int32_t>{7}));
}

TEST_F(PlatformFormsTest, InheritedPrivateMembersCarryTheirClassName) {
    LevelSave save;
    save.seed = 7;
    save.owner = "me";
    save.stars = 3;
    LocalDataUtils::SaveBinToFile(save);
    EXPECT_EQ(ReadFile(data / "LevelSave.bin"), LevelSaveFile());
    auto own = LocalDataUtils::LoadBinFromFile<LevelSave>();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->seed, 7);
    EXPECT_EQ(own->stars, 3);

    for (const char* seedName : {"SaveBase+seed", "seed"}) {
        WriteFile(data / "LevelSave.bin", LevelSaveFile(seedName));
        auto back = LocalDataUtils::LoadBinFromFile<LevelSave>();
        ASSERT_TRUE(back) << seedName;
        EXPECT_EQ(back->seed, 7) << seedName;
        EXPECT_EQ(back->owner, "me");
        EXPECT_EQ(back->stars, 3);
    }
    WriteFile(data / "LevelSave.bin", LevelSaveFile("Other+seed"));
    EXPECT_THROW(LocalDataUtils::LoadBinFromFile<LevelSave>(), NrbfError);

    // The base record on its own names its members plainly.
    LocalDataUtils::SaveBinToFile(SaveBase{5, "b"});
    NrbfRecord base = NrbfReader::Read(ReadFile(data / "SaveBase.bin"));
    EXPECT_EQ(base.members[0].first, "seed");
}

TEST_F(PlatformFormsTest, ADerivedMemberOfTheSameNameIsKeptApart) {
    // The stream holds the derived class's own "seed" and the base's "SaveBase+seed"; the base's
    // member takes the qualified one.
    NrbfRecord r;
    r.className = "Tests.Shadow";
    r.libraryName = "Tests";
    auto num = [](std::int32_t v) {
        NrbfValue x;
        x.scalar = {NrbfPrimitive::Int32, static_cast<std::uint32_t>(v)};
        return x;
    };
    NrbfValue owner;
    owner.kind = NrbfValue::Kind::String;
    owner.text = "o";
    r.members = {{"seed", num(1)}, {"seed2", num(2)}, {"owner", owner}, {"SaveBase+seed", num(3)}};
    Shadow s;
    NrbfCodec::FromRecord(r, s);
    EXPECT_EQ(s.seed, 3);
    EXPECT_EQ(s.seed2, 2);
}

}  // namespace
