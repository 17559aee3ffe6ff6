/*
 * Saves and loads small records as typed JSON through LocalDataUtils and checks both the bytes on
 * disk and the values read back. The registrations after the structs tie each record to the type
 * and assembly names that appear in "$type". The tests run in the fixture's own data folder, where
 * a record X lives in X.json, so they plant or inspect files by that name. The encryption switch
 * and the key are static state shared by all calls: a file must be read under the setting it was
 * written with, and the fixture restores both after a test.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LocalDataFixture.h"

using namespace Qor::LocalData;

namespace {
struct Item {
    std::string id;
    std::int32_t n = 0;
    QOR_FIELDS(Item, id, n)
};
// Covers the kinds of member that the JSON form writes in different ways. The order in QOR_FIELDS
// is the order of the members in kProfileJson, so moving a name breaks the exact comparison.
struct Profile {
    std::string name;
    std::int64_t big = 0;
    float ratio = 0;
    std::vector<std::string> tags;
    std::map<std::string, std::int32_t> counts;
    std::optional<std::int32_t> best;
    std::shared_ptr<Item> item;
    std::vector<Item> items;
    bool on = false;
    QOR_FIELDS(Profile, name, big, ratio, tags, counts, best, item, items, on)
};
// The virtual destructor makes the type polymorphic, which the dynamic_cast to Square further down
// needs in order to compile.
struct Shape {
    virtual ~Shape() = default;
    std::int32_t sides = 0;
    QOR_FIELDS(Shape, sides)
};
struct Square : Shape {
    double edge = 0;
    QOR_FIELDS_DERIVED(Square, Shape, edge)
};
// Registered but unrelated to Shape: a known type name that must still be refused where a Shape is
// declared.
struct Other {
    std::int32_t z = 0;
    QOR_FIELDS(Other, z)
};
// Holds a Shape both ways because the rules differ: the pointer can own a Square, while the value
// has room for the Shape part only.
struct Holder {
    Shape byValue;
    std::shared_ptr<Shape> shared;
    QOR_FIELDS(Holder, byValue, shared)
};
}  // namespace

// The third name and the assembly name below it are joined in the file, here as "Tests.Item,
// Tests".
QOR_CLASS_NAME(Item, "Item", "Tests.Item")
QOR_LOCAL_DATA(Item, "Tests")
QOR_CLASS_NAME(Profile, "Profile", "Tests.Profile")
QOR_LOCAL_DATA(Profile, "Tests")
QOR_CLASS_NAME(Shape, "Shape", "Tests.Shape")
QOR_LOCAL_DATA(Shape, "Tests")
QOR_CLASS_NAME(Square, "Square", "Tests.Square")
QOR_LOCAL_DATA_DERIVED(Square, Shape, "Tests")
QOR_CLASS_NAME(Other, "Other", "Tests.Other")
QOR_LOCAL_DATA(Other, "Tests")
QOR_CLASS_NAME(Holder, "Holder", "Tests.Holder")
QOR_LOCAL_DATA(Holder, "Tests")

namespace {

const char* kProfileJson = R"({
  "$type": "Tests.Profile, Tests",
  "name": "Ann",
  "big": 1234567890123,
  "ratio": 0.1,
  "tags": {
    "$type": "System.Collections.Generic.List`1[[System.String, mscorlib]], mscorlib",
    "$values": [
      "a",
      "b"
    ]
  },
  "counts": {
    "$type": "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]], mscorlib",
    "k": 1
  },
  "best": null,
  "item": {
    "$type": "Tests.Item, Tests",
    "id": "i",
    "n": 2
  },
  "items": {
    "$type": "System.Collections.Generic.List`1[[Tests.Item, Tests]], mscorlib",
    "$values": []
  },
  "on": true
})";

// Builds the value that kProfileJson spells out, so the two change together. `best` and `items`
// stay at their defaults to produce the null and the empty "$values".
Profile SampleProfile() {
    Profile p;
    p.name = "Ann";
    p.big = 1234567890123;
    // Widened to double, this float would print as 0.10000000149011612. The expected "0.1"
    // requires the writer to print it at float precision.
    p.ratio = 0.1f;
    p.tags = {"a", "b"};
    p.counts = {{"k", 1}};
    p.item = std::make_shared<Item>(Item{"i", 2});
    p.on = true;
    return p;
}

using LocalDataFilesTest = LocalDataFixture;

TEST_F(LocalDataFilesTest, WritesTheTypedJsonFormatExactly) {
    LocalDataUtils::SaveToFile(SampleProfile());
    EXPECT_EQ(ReadFile(data / "Profile.json"), kProfileJson);
    EXPECT_EQ(Files(), std::vector<std::filesystem::path>{"Profile.json"}) << "no temporary file left";

    auto back = LocalDataUtils::LoadFromFile<Profile>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Ann");
    EXPECT_EQ(back->big, 1234567890123);
    EXPECT_FLOAT_EQ(back->ratio, 0.1f);
    EXPECT_EQ(back->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(back->counts.at("k"), 1);
    EXPECT_FALSE(back->best);
    ASSERT_TRUE(back->item);
    EXPECT_EQ(back->item->n, 2);
    EXPECT_TRUE(back->on);
}

TEST_F(LocalDataFilesTest, ObfuscatedBytesRepeatTheTwelveByteKey) {
    LocalDataUtils::UseEncrypt(true);
    LocalDataUtils::SaveToFile(SampleProfile());
    std::string disk = ReadFile(data / "Profile.json");
    const std::string plain = kProfileJson;
    const std::string key = "Hb7tWm2QzN0=";
    // The sizes must match before the loop, which indexes `disk` by the length of `plain`.
    ASSERT_EQ(disk.size(), plain.size()) << "no header, no length, no checksum";
    // The twelve characters of the key are used as they stand, with no decoding. Byte 0 is '{'
    // (0x7B) XOR 'H' (0x48) = 0x33, and byte 13 uses key byte 1.
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(disk[i]), static_cast<unsigned char>(plain[i] ^ key[i % 12]))
            << "byte " << i;
    // Pins the wrap-around with a literal, independent of the modulo in the loop above.
    EXPECT_EQ(static_cast<unsigned char>(disk[12]), static_cast<unsigned char>(plain[12] ^ 'H'))
        << "byte 12 uses key byte 0";
    EXPECT_EQ(LocalDataUtils::LoadFromFile<Profile>()->name, "Ann");

    // With the switch off the XORed bytes go to the parser as they are. That must be an error and
    // not null, which stands for a missing or empty record.
    LocalDataUtils::UseEncrypt(false);
    EXPECT_THROW(LocalDataUtils::LoadFromFile<Profile>(), Engine::RecordError)
        << "read under the other setting";
}

TEST_F(LocalDataFilesTest, TheFrameworkHoldsTheKeyAndNeverReadsTheSettings) {
    EXPECT_EQ(LocalDataUtils::GetKey(), "Hb7tWm2QzN0=");
    WriteSettings(R"({"LocalDataKey": "from the record"})");
    EXPECT_EQ(LocalDataUtils::GetKey(), "Hb7tWm2QzN0=") << "the settings record is the launch sequence's";
    LocalDataUtils::SetKey("");
    EXPECT_EQ(LocalDataUtils::GetKey(), "Hb7tWm2QzN0=") << "an empty key would leave the bytes in the clear";
    LocalDataUtils::SetKey("k2");
    EXPECT_EQ(LocalDataUtils::GetKey(), "k2");
    // The two-byte key repeats over three bytes: 0x61 ^ 0x6B = 0x0A, 0x62 ^ 0x32 = 0x50, then 0x63
    // ^ 0x6B = 0x08.
    std::string bytes = "abc";
    EXPECT_EQ(&LocalDataUtils::EncryptBytesSimple(bytes), &bytes) << "in place";
    EXPECT_EQ(bytes, std::string({'a' ^ 'k', 'b' ^ '2', 'c' ^ 'k'}));
    // Decrypting is the same XOR as encrypting, so bytes that were never encrypted change as well:
    // 1 becomes 0x6A and 2 becomes 0x30.
    std::vector<std::uint8_t> raw{1, 2};
    LocalDataUtils::DecryptBytesSimple(raw);
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{1 ^ 'k', 2 ^ '2'}));
    std::string empty;
    EXPECT_EQ(LocalDataUtils::EncryptBytesSimple(empty), "");
}

TEST_F(LocalDataFilesTest, WithoutASettingsRecordObfuscatedFilesWorkAndNothingIsLogged) {
    // Guards the premise: SetUp creates the res folder but puts no settings record in it.
    ASSERT_FALSE(std::filesystem::exists(root / "res" / "SettingAsset.json"));
    LocalDataUtils::UseEncrypt(true);
    Profile p;
    p.name = "Bo";
    LocalDataUtils::SaveToFile(p);
    std::string disk = ReadFile(data / "Profile.json");
    EXPECT_EQ(static_cast<unsigned char>(disk[0]), static_cast<unsigned char>('{' ^ 'H'))
        << "the default key";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LocalDataUtils::LoadFromFile<Profile>()->name, "Bo");
    // The streamed part runs only when the expectation fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

TEST_F(LocalDataFilesTest, MissingAndEmptyFilesGiveNull) {
    EXPECT_FALSE(LocalDataUtils::LoadFromFile<Profile>());
    EXPECT_TRUE(Files().empty()) << "loading creates no file";
    // A file of no bytes is the same under both settings, since XOR has nothing to change.
    for (bool obfuscated : {false, true}) {
        LocalDataUtils::UseEncrypt(obfuscated);
        WriteFile(data / "Profile.json", "");
        EXPECT_FALSE(LocalDataUtils::LoadFromFile<Profile>()) << obfuscated;
    }
    LocalDataUtils::UseEncrypt(false);
    // The JSON text null counts as no record, like an empty file. The two texts after it, a wrong
    // value type and a cut-off object, must throw, so a caller can tell damage from absence.
    WriteFile(data / "Profile.json", "null");
    EXPECT_FALSE(LocalDataUtils::LoadFromFile<Profile>());
    WriteFile(data / "Profile.json", "{\"name\": 5}");
    EXPECT_THROW(LocalDataUtils::LoadFromFile<Profile>(), Engine::RecordError);
    WriteFile(data / "Profile.json", "{\"name\": ");
    EXPECT_THROW(LocalDataUtils::LoadFromFile<Profile>(), Engine::RecordError);
}

TEST_F(LocalDataFilesTest, ReadsFilesOfOtherWritersWithAndWithoutTypeNames) {
    // As another build writes it: CR LF, long assembly names, other member order, unknown members.
    WriteFile(data / "Profile.json",
              "{\r\n  \"$type\": \"Tests.Profile, Tests, Version=1.0.0.0, Culture=neutral, "
              "PublicKeyToken=null\",\r\n"
              "  \"on\": true,\r\n  \"tags\": {\r\n    \"$type\": "
              "\"System.Collections.Generic.List`1[[System.String, mscorlib, "
              "Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]], mscorlib\",\r\n    "
              "\"$values\": [\r\n"
              "      \"z\"\r\n    ]\r\n  },\r\n  \"item\": {\r\n    \"$type\": \"Tests.Item, Tests\",\r\n    "
              "\"id\": \"q\",\r\n"
              "    \"n\": 9\r\n  },\r\n  \"extra\": 5,\r\n  \"best\": 3\r\n}");
    auto p = LocalDataUtils::LoadFromFile<Profile>();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->on);
    EXPECT_EQ(p->tags, std::vector<std::string>{"z"});
    EXPECT_EQ(p->item->id, "q");
    EXPECT_EQ(p->best, 3);
    EXPECT_EQ(p->name, "") << "absent members keep their defaults";

    // Without any "$type" the declared member types decide what is built, and a list may be a bare
    // array.
    WriteFile(data / "Profile.json",
              R"({"name":"plain","tags":["x","y"],"items":[{"id":"e","n":1}],"counts":{"c":2}})");
    p = LocalDataUtils::LoadFromFile<Profile>();
    EXPECT_EQ(p->name, "plain");
    EXPECT_EQ(p->tags, (std::vector<std::string>{"x", "y"}));
    ASSERT_EQ(p->items.size(), 1u);
    EXPECT_EQ(p->items[0].id, "e");
    EXPECT_EQ(p->counts.at("c"), 2);
}

TEST_F(LocalDataFilesTest, TypeNamesSelectOnlyTheDeclaredTypeOrOneDerivedFromIt) {
    Square sq;
    sq.sides = 4;
    sq.edge = 2.5;
    // The explicit <Shape> names the file Shape.json, while "$type" follows the object's real
    // type. Left to deduction, the call would save Square.json.
    LocalDataUtils::SaveToFile<Shape>(sq);
    EXPECT_NE(ReadFile(data / "Shape.json").find("\"$type\": \"Tests.Square, Tests\""), std::string::npos);
    auto shape = LocalDataUtils::LoadFromFile<Shape>();
    auto* back = dynamic_cast<Square*>(shape.get());
    ASSERT_TRUE(back) << "the derived type named by $type";
    EXPECT_EQ(back->sides, 4);
    EXPECT_EQ(back->edge, 2.5);

    // These texts are all well-formed JSON, so it is the "$type" value, and not the syntax, that
    // has to cause the error.
    struct Case {
        const char* file;
        const char* text;
    } refused[] = {
        {"Shape.json", R"({"$type": "Tests.Other, Tests", "z": 1})"},           // registered, unrelated
        {"Shape.json", R"({"$type": "Tests.Nope, Tests", "sides": 1})"},        // unknown
        {"Shape.json", R"({"$type": "Tests.Square, Elsewhere", "sides": 1})"},  // other assembly
        {"Square.json", R"({"$type": "Tests.Shape, Tests", "sides": 1})"},      // a base, not derived
        {"Holder.json",
         R"({"byValue": {"$type": "Tests.Square, Tests", "edge": 1}})"},  // cannot be held by value
        {"Holder.json", R"({"shared": {"$type": "Tests.Other, Tests"}})"},
        {"Shape.json", R"({"$type": 7})"},
    };
    for (const auto& c : refused) {
        std::filesystem::remove(data / "Shape.json");
        WriteFile(data / c.file, c.text);
        const std::string file = c.file;
        // The record type is a template argument fixed at compile time, so the file name of the
        // case has to be mapped to one of three calls.
        auto load = [&] {
            if (file == "Shape.json")
                LocalDataUtils::LoadFromFile<Shape>();
            else if (file == "Square.json")
                LocalDataUtils::LoadFromFile<Square>();
            else
                LocalDataUtils::LoadFromFile<Holder>();
        };
        EXPECT_THROW(load(), Engine::RecordError) << c.text;
    }

    // The accepted counterpart of the Holder cases: the value member names exactly its own type,
    // and the pointer member names a derived one.
    WriteFile(
        data / "Holder.json",
        R"({"byValue": {"$type": "Tests.Shape, Tests", "sides": 3}, "shared": {"$type": "Tests.Square, Tests", "edge": 1.5}})");
    auto h = LocalDataUtils::LoadFromFile<Holder>();
    EXPECT_EQ(h->byValue.sides, 3);
    ASSERT_TRUE(dynamic_cast<Square*>(h->shared.get()));
    EXPECT_EQ(static_cast<Square*>(h->shared.get())->edge, 1.5);
}

TEST_F(LocalDataFilesTest, AShorterRecordLeavesNoRemainsOfTheLongerOne) {
    Profile p = SampleProfile();
    // Fifty texts of 19 characters make this file far longer than the default Profile saved last.
    // Overwriting without truncation would leave their tail behind the closing brace.
    p.tags.assign(50, "long text long text");
    LocalDataUtils::SaveToFile(p);
    LocalDataUtils::SaveToFile(Item{"x", 1});
    LocalDataUtils::SaveToFile(Profile{});
    std::string text = ReadFile(data / "Profile.json");
    EXPECT_EQ(text.find("long text"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_NO_THROW(LocalDataUtils::LoadFromFile<Profile>());
}

TEST_F(LocalDataFilesTest, ACrashBeforeTheRenameKeepsTheOldRecord) {
    LocalDataUtils::UseEncrypt(true);
    LocalDataUtils::SaveToFile(Item{"old", 1});
    const std::string before = ReadFile(data / "Item.json");
    Profile big = SampleProfile();
    big.tags.assign(1000, "a text that makes the file larger than the size limit");
    // The child process is killed by the file-size limit while it writes: a crash in mid-save.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child inherits the data folder and the encryption switch, so it saves over the same
    // Item.json that the parent checks afterwards.
    if (pid == 0) {
        // The new record holds 4096 characters, so its file must cross the 256-byte limit. The
        // zero core limit keeps the killed child from leaving a dump.
        rlimit core{0, 0}, size{256, 256};
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        // If SIGXFSZ were ignored, the write would fail with an error instead of ending the
        // process, and no crash would take place.
        signal(SIGXFSZ, SIG_DFL);
        Item replacement{std::string(4096, 'n'), 2};
        LocalDataUtils::SaveToFile(replacement);
        // Leaves without unwinding into the test runner, whose TearDown would delete the folder
        // the parent still needs. A normal exit also makes the WIFSIGNALED check fail.
        _exit(0);  // not reached when the limit works
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child should have died while writing";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFile(data / "Item.json"), before) << "the old record is intact";
    auto item = LocalDataUtils::LoadFromFile<Item>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "old");
}

TEST_F(LocalDataFilesTest, SetAsideKeepsTheFileUnderATellingName) {
    WriteFile(data / "Item.json", "garbage");
    // The file is moved and not copied, and its content need not parse. The returned path is its
    // new place.
    auto aside = LocalDataUtils::SetAsideJsonFile<Item>();
    EXPECT_EQ(aside.filename(), "Item.json.unreadable");
    EXPECT_EQ(ReadFile(aside), "garbage");
    EXPECT_FALSE(std::filesystem::exists(data / "Item.json"));
}

TEST_F(LocalDataFilesTest, EscapesAsTheOtherBuildsDo) {
    Item i{"tab\t quote\" line\u2028 next\u0085 ctl\x01", 0};
    LocalDataUtils::SaveToFile(i);
    std::string text = ReadFile(data / "Item.json");
    EXPECT_NE(text.find(R"("tab\t quote\" line\u2028 next\u0085 ctl\u0001")"), std::string::npos) << text;
    EXPECT_EQ(LocalDataUtils::LoadFromFile<Item>()->id, i.id);
    Item bad{"\xff", 0};
    EXPECT_THROW(LocalDataUtils::SaveToFile(bad), Engine::RecordError) << "invalid UTF-8";
}

}  // namespace
