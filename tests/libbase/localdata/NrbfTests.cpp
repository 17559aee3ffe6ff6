/*
 * Checks the binary form of records against streams put together by hand with Bytes. Such a stream
 * is either compared with what SaveBinToFile wrote or planted as X.bin for LoadBinFromFile, while
 * other tests work on the NrbfRecord model through the codec, writer and reader. Loading has three
 * outcomes: a record, null when the file is missing or holds another class, and NrbfError when the
 * content cannot be read as the record. In the streams a reference gives an object id, and the
 * object with that id may follow later.
 */
#include "LocalDataFixture.h"
#include "NrbfBytes.h"
#include "libbase/NrbfError.h"

using namespace Qor::LocalData;

namespace {
// The default values are the ones HandWrittenSample encodes, so a change here needs the same
// change there.
struct BinSample {
    std::int32_t level = 5;
    bool on = true;
    std::string name = "hi";
    std::vector<std::string> tags{"x"};
    std::vector<std::int32_t> scores{7};
    QOR_FIELDS(BinSample, level, on, name, tags, scores)
};
// Two lists of the same class let a stream describe the class once and refer back to it for the
// second list.
struct BinPair {
    std::string name;
    std::vector<std::string> a;
    std::vector<std::string> b;
    QOR_FIELDS(BinPair, name, a, b)
};
// The unsigned values lie above the signed maximum of their width, so a sign mistake shows: 250
// would come back as -6 and 65000 as -536. The model test relies on `texts` being member 13 and
// `empty` being the last.
struct BinAll {
    bool b = false;
    std::int8_t i8 = -3;
    std::uint8_t u8 = 250;
    std::int16_t i16 = -1234;
    std::uint16_t u16 = 65000;
    std::int32_t i32 = -70000;
    std::uint32_t u32 = 4000000000u;
    std::int64_t i64 = -5000000000LL;
    std::uint64_t u64 = 18000000000000000000ULL;
    float f = 1.25f;
    double d = -2.5e300;
    std::string s = "中文 text";
    std::optional<std::string> none;
    std::vector<std::string> texts{"one", "", "three"};
    std::vector<bool> flags{true, false, true};
    std::vector<double> values{0.5, -1};
    std::vector<std::int64_t> empty;
    QOR_FIELDS(BinAll, b, i8, u8, i16, u16, i32, u32, i64, u64, f, d, s, none, texts, flags, values, empty)
};
}  // namespace

QOR_CLASS_NAME(BinSample, "BinSample", "Tests.BinSample")
QOR_LOCAL_DATA(BinSample, "Tests")
QOR_CLASS_NAME(BinPair, "BinPair", "Tests.BinPair")
QOR_LOCAL_DATA(BinPair, "Tests")
QOR_CLASS_NAME(BinAll, "BinAll", "Tests.BinAll")
QOR_LOCAL_DATA(BinAll, "Tests")

namespace {

// Ids run 1 for the record, 2 for the library, 3 for "hi", 4 and 5 for the lists, 6 and 7 for
// their arrays and 8 for "x". Texts stand inline where they are used. Lists and arrays are only
// referred to, then follow in the order of their ids, so both lists come before either array.
std::string HandWrittenSample() {
    Bytes s;
    s.header();
    s.u8(0x0C).i32(2).str(kLib);                      // BinaryLibrary 2
    s.u8(0x05).i32(1).str("Tests.BinSample").i32(5);  // ClassWithMembersAndTypes, object 1
    s.str("level").str("on").str("name").str("tags").str("scores");
    // First comes one kind for each member, then details only for the kinds that have them. String
    // has none, so five kinds are followed by four details.
    s.u8(0).u8(0).u8(1).u8(3).u8(3);                   // Primitive, Primitive, String, SystemClass x2
    s.u8(8).u8(1).str(kListOfString).str(kListOfInt);  // Int32, Boolean, the two list classes
    s.i32(2);                                          // library 2
    s.i32(5).u8(1);                                    // level 5, on true
    s.u8(0x06).i32(3).str("hi");                       // BinaryObjectString 3
    s.u8(0x09).i32(4).u8(0x09).i32(5);                 // MemberReference 4, 5
    // The list object names its three fields again, because its class has not been described
    // earlier in the stream.
    s.u8(0x04).i32(4).str(kListOfString).i32(3).str("_items").str("_size").str("_version");
    s.u8(6).u8(0).u8(0).u8(8).u8(8);  // StringArray, Int32, Int32
    s.u8(0x09).i32(6).i32(1).i32(1);  // _items -> 6, _size 1, _version 1
    s.u8(0x04).i32(5).str(kListOfInt).i32(3).str("_items").str("_size").str("_version");
    // A primitive array adds its element type to the details, so three 8s follow here, against two
    // for the string list above.
    s.u8(7).u8(0).u8(0).u8(8).u8(8).u8(8);  // PrimitiveArray of Int32, Int32, Int32
    s.u8(0x09).i32(7).i32(1).i32(1);
    s.u8(0x11).i32(6).i32(1).u8(0x06).i32(8).str("x");  // ArraySingleString 6: "x" as object 8
    s.u8(0x0F).i32(7).i32(1).u8(8).i32(7);              // ArraySinglePrimitive 7: Int32 7
    s.u8(0x0B);                                         // MessageEnd
    return s.b;
}

using NrbfTest = LocalDataFixture;

TEST_F(NrbfTest, WritesTheSampleByteForByte) {
    LocalDataUtils::SaveBinToFile(BinSample{});
    EXPECT_EQ(ReadFile(data / "BinSample.bin"), HandWrittenSample());
    auto back = LocalDataUtils::LoadBinFromFile<BinSample>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "hi");
    EXPECT_EQ(back->scores, std::vector<std::int32_t>{7});
}

TEST_F(NrbfTest, RoundTripsEverySupportedKind) {
    LocalDataUtils::UseEncrypt(true);  // binary files are never obfuscated
    BinAll all;
    all.b = true;
    LocalDataUtils::SaveBinToFile(all);
    // Byte 0 is the zero that opens the header. XORed with the key it would be 'H'. The string is
    // built with a count because a literal "\0" would convert to an empty one.
    EXPECT_EQ(ReadFile(data / "BinAll.bin").substr(0, 1), std::string(1, '\0'))
        << "starts with the plain header";
    auto back = LocalDataUtils::LoadBinFromFile<BinAll>();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->b);
    EXPECT_EQ(back->i8, -3);
    EXPECT_EQ(back->u8, 250);
    EXPECT_EQ(back->i16, -1234);
    EXPECT_EQ(back->u16, 65000);
    EXPECT_EQ(back->i32, -70000);
    EXPECT_EQ(back->u32, 4000000000u);
    EXPECT_EQ(back->i64, -5000000000LL);
    EXPECT_EQ(back->u64, 18000000000000000000ULL);
    // Exact comparison is right here, as the binary form stores the bits of a floating-point
    // number and rounds nothing.
    EXPECT_EQ(back->f, 1.25f);
    EXPECT_EQ(back->d, -2.5e300);
    EXPECT_EQ(back->s, "中文 text");
    EXPECT_FALSE(back->none);
    EXPECT_EQ(back->texts, all.texts);
    EXPECT_EQ(back->flags, all.flags);
    EXPECT_EQ(back->values, all.values);
    EXPECT_TRUE(back->empty.empty());
}

TEST_F(NrbfTest, ReadsWhatThePlatformWritesBeyondOurOwnLayout) {
    // Shared metadata (ClassWithId), a referenced earlier text, spare array capacity with a run of
    // nulls, another library version, and bytes left behind the end marker by a longer old file.
    Bytes s;
    s.header();
    s.u8(0x0C).i32(2).str("Tests, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null");
    s.u8(0x05).i32(1).str("Tests.BinPair").i32(3).str("name").str("a").str("b");
    s.u8(1).u8(3).u8(3).str(kListOfString).str(kListOfString).i32(2);
    s.u8(0x06).i32(3).str("x");
    s.u8(0x09).i32(4).u8(0x09).i32(5);
    s.u8(0x04).i32(4).str(kListOfString).i32(3).str("_items").str("_size").str("_version");
    s.u8(6).u8(0).u8(0).u8(8).u8(8);
    // The array has room for four elements, but _size is 2, so only "x" and "y" belong to the list
    // and the two nulls are spare room.
    s.u8(0x09).i32(6).i32(2).i32(5);
    // Only the new id 5 and the id that holds the description are given, then the field values
    // follow at once, with no names or types repeated.
    s.u8(0x01).i32(5).i32(4);  // ClassWithId: same metadata as object 4
    s.u8(0x09).i32(7).i32(0).i32(0);
    s.u8(0x11).i32(6).i32(4);  // capacity 4
    // Points at object 3, the text already read for `name`, so the reader has to keep texts by id
    // and not only pass them on.
    s.u8(0x09).i32(3);         // the text "x" again
    s.u8(0x06).i32(8).str("y");
    s.u8(0x0D).u8(2);  // ObjectNullMultiple256: 2
    s.u8(0x11).i32(7).i32(0);
    s.u8(0x0B);
    s.b += "\xDE\xAD\xBE\xEF old bytes";
    WriteFile(data / "BinPair.bin", s.b);
    auto pair = LocalDataUtils::LoadBinFromFile<BinPair>();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->name, "x");
    EXPECT_EQ(pair->a, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(pair->b.empty());

    // The same well-formed stream under BinSample's file name: its class is Tests.BinPair, so the
    // result is null and not an error.
    WriteFile(data / "BinSample.bin", s.b);
    EXPECT_FALSE(LocalDataUtils::LoadBinFromFile<BinSample>()) << "the file holds another type";
    EXPECT_FALSE(LocalDataUtils::LoadBinFromFile<BinAll>()) << "no file";
}

TEST_F(NrbfTest, AnythingElseIsAClearError) {
    const std::string good = HandWrittenSample();
    std::string nestedClass;
    {
        // A complete stream whose only member is an object of another class, placed inline as
        // object 3. Nothing in it is damaged: the error has to come from the unsupported class and
        // name it.
        Bytes s;
        s.header();
        s.u8(0x0C).i32(2).str(kLib);
        s.u8(0x05).i32(1).str("Tests.BinPair").i32(1).str("name").u8(4).str("Tests.Inner").i32(2).i32(2);
        s.u8(0x05).i32(3).str("Tests.Inner").i32(1).str("v").u8(0).u8(8).i32(2).i32(1);
        s.u8(0x0B);
        nestedClass = s.b;
    }
    // `message` is a fragment the error text must contain. "no header" passes its length because
    // the zeros would otherwise end the literal after two bytes. "huge count" announces 2147483647
    // Int32 elements and supplies none, which must be reported as truncated.
    struct Case {
        std::string name, bytes, message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"no header", std::string("\x05\x01\x00\x00\x00", 5), "no header"},
        {"jagged array", Bytes().header().u8(0x07).i32(1).u8(1).i32(1).b, "multi-dimensional"},
        {"two-dimensional array", Bytes().header().u8(0x07).i32(1).u8(2).i32(2).b, "multi-dimensional"},
        {"nested record", nestedClass, "class Tests.Inner"},
        {"unknown record", Bytes().header().u8(0x2A).b, "record type 42"},
        {"huge count", Bytes().header().u8(0x0F).i32(1).i32(0x7FFFFFFF).u8(8).b, "truncated"},
        {"version", Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0).b, "version"},
    };
    for (const auto& c : cases) {
        WriteFile(data / "BinPair.bin", c.bytes);
        try {
            LocalDataUtils::LoadBinFromFile<BinPair>();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NrbfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            // The error also has to name the file, which the bytes alone cannot tell the reader.
            EXPECT_NE(std::string(e.what()).find("BinPair.bin"), std::string::npos) << c.name;
        }
    }

    WriteFile(data / "BinSample.bin", good);
    // A stream without a member the record declares.
    auto r = NrbfReader::Read(good);
    // Drops "level" and writes the rest as a well-formed stream. A declared member that is absent
    // is an error here, whereas the JSON form keeps its default.
    r.members.erase(r.members.begin());
    WriteFile(data / "BinSample.bin", NrbfWriter::Write(r));
    EXPECT_THROW(LocalDataUtils::LoadBinFromFile<BinSample>(), NrbfError);
}

TEST_F(NrbfTest, TheModelRoundTripsThroughWriterAndReader) {
    // Works on the model alone, without a file, and compares whole records, so a lost null or a
    // changed kind shows too.
    NrbfRecord r = NrbfCodec::ToRecord(BinAll{});
    EXPECT_EQ(NrbfReader::Read(NrbfWriter::Write(r)), r);
    NrbfRecord withNulls = r;
    withNulls.members.back().second.isNull = true;  // a null list
    auto& texts = withNulls.members[13].second;     // "texts"
    // One null stands alone, then three follow "a". With the 300 added below they form a run of
    // 303, more than the one-byte count of a short null run can hold.
    texts.texts = {std::nullopt, "a", std::nullopt, std::nullopt, std::nullopt};
    for (int i = 0; i < 300; ++i) texts.texts.push_back(std::nullopt);  // a run beyond 255
    texts.texts.push_back("z");
    withNulls.members.back().second.items.clear();
    EXPECT_EQ(NrbfReader::Read(NrbfWriter::Write(withNulls)), withNulls);
}

// A member the record does not declare is skipped whatever it holds, dates and time spans too; a
// declared member holding one, and a decimal anywhere (the reader cannot step over it), are errors.
TEST_F(NrbfTest, UndeclaredDatesAreSkippedAndDeclaredOnesAreErrors) {
    // A BinPair with one more member: `member` of primitive type `type`, holding `value`.
    auto pair = [](const std::string& member, int type, const std::string& value) {
        Bytes s;
        s.header().library();
        // When the extra member is itself called "name", the usual text member becomes "other". No
        // name occurs twice, and the declared `name` is then the one that holds the date.
        s.u8(0x05).i32(1).str("Tests.BinPair").i32(4).str(member == "name" ? "other" : "name");
        s.str("a").str("b").str(member);
        s.u8(1).u8(6).u8(6).u8(0).u8(type).i32(2);  // String, StringArray x2, Primitive of `type`
        s.u8(0x06).i32(3).str("n");
        s.u8(0x09).i32(4).u8(0x09).i32(5);
        // The raw value stands in the place of the fourth member, before the two empty arrays that
        // the references 4 and 5 point to.
        s.b += value;
        s.u8(0x11).i32(4).i32(0).u8(0x11).i32(5).i32(0);
        s.u8(0x0B);
        return s.b;
    };
    // The explicit length is needed because the first byte is zero and would end the literal at
    // once.
    const std::string ticks("\x00\x40\x8A\x3C\x5E\xD5\xD8\x48", 8);
    // `error` is a fragment of the expected message. The decimal is a text with a length byte in
    // front, so it does not have the fixed eight bytes of the two values above.
    struct Case {
        std::string what, bytes, error;  // error: "" when it loads
    } cases[] = {
        {"an undeclared date", pair("when", 13, ticks), ""},
        {"an undeclared time span", pair("took", 12, ticks), ""},
        {"a declared member holding a date", pair("name", 13, ticks), "name"},
        {"an undeclared decimal",
         pair("price", 5,
              "\x03"
              "1.5"),
         "System.Decimal"},
    };
    for (const auto& c : cases) {
        WriteFile(data / "BinPair.bin", c.bytes);
        if (c.error.empty()) {
            auto back = LocalDataUtils::LoadBinFromFile<BinPair>();
            ASSERT_TRUE(back) << c.what;
            EXPECT_EQ(back->name, "n") << c.what;
            continue;
        }
        try {
            LocalDataUtils::LoadBinFromFile<BinPair>();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const NrbfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// The platform refuses a whole stream for one text that is not UTF-8: such a text is refused when
// writing, and the file on disk stays as it was.
TEST_F(NrbfTest, TextsThatAreNotUtf8AreRefusedAndTheFileIsKept) {
    // Puts a good file in place first, so that each refused save has something it could damage.
    LocalDataUtils::SaveBinToFile(BinSample{});
    const std::string before = ReadFile(data / "BinSample.bin");
    BinSample badName;
    badName.name = "a\xFF";
    BinSample badTag;
    // An overlong encoding of the zero character, which UTF-8 forbids. It is the second element,
    // so checking only the first text would miss it.
    badTag.tags = {"ok", "\xC0\x80"};
    BinSample cutTag;
    // The first two bytes of a three-byte character, so the text ends in the middle of it.
    cutTag.tags = {"\xE4\xB8"};
    struct Case {
        const BinSample* record;
        const char* member;
    } cases[] = {{&badName, "name"}, {&badTag, "tags"}, {&cutTag, "tags"}};
    for (const auto& c : cases) {
        try {
            LocalDataUtils::SaveBinToFile(*c.record);
            ADD_FAILURE() << c.member << ": no error";
        } catch (const NrbfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.member), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
        }
        // Compared after each failure, so one refused save that touches the file is pinned to its
        // case.
        EXPECT_EQ(ReadFile(data / "BinSample.bin"), before) << c.member;
    }
    BinSample fine;
    // U+FFFD, a space and a four-byte character, all valid. A check that takes the replacement
    // character as a sign of bad input would wrongly refuse this text.
    fine.name = "\xEF\xBF\xBD \xF0\x9F\x98\x80";
    LocalDataUtils::SaveBinToFile(fine);
    EXPECT_EQ(LocalDataUtils::LoadBinFromFile<BinSample>()->name, fine.name);
}

}  // namespace
