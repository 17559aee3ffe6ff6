// The event record and the launcher's senders: the flat map, the debug line, send-level bits,
// Firebase parameters, the bug-log cut at 1000 UTF-16 code units, the identifiers of the catalogue
// and the device text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Launch/SDK/SDKAction.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "libbase/ObjectValue.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"
#include "platform/engine/Runtime.h"

using namespace Vantor2::Launch::SDK;
using Qor::SDK::ObjectMap;

namespace {

// Keeps the map's own iteration order, so comparing the result with a vector checks the order of
// the keys as well as their presence.
std::vector<std::string> Keys(const ObjectMap& m) {
    std::vector<std::string> keys;
    for (auto& [k, v] : m) keys.push_back(k);
    return keys;
}

}  // namespace

// A default event leaves its texts null; the map must still hold all sixteen keys, with null
// turned into an empty string.
TEST(SDKAction, AnEventOfNullTextsHasEveryKeyInOrder) {
    SDKAction a;
    ObjectMap m = a.GetActionData();
    EXPECT_EQ(Keys(m),
              (std::vector<std::string>{"version", "res_version", "RFM", "GIE", "open_days", "install_days",
                                        "open_days_utc0", "install_days_utc0", "act", "from", "obj", "type",
                                        "RE_level", "amount", "sequence", "value"}));
    for (const char* k : {"version", "res_version", "RFM", "GIE", "act", "from", "obj", "type"})
        EXPECT_EQ(std::any_cast<std::string>(m.at(k)), "") << k;
    // std::any_cast demands the exact stored type, so this also fixes the numbers as 64-bit: a
    // value stored as a 32-bit int would throw std::bad_any_cast here.
    for (const char* k : {"open_days", "install_days", "open_days_utc0", "install_days_utc0", "RE_level",
                          "amount", "sequence", "value"})
        EXPECT_EQ(std::any_cast<std::int64_t>(m.at(k)), 0) << k;
}

// One event is rendered in three ways, each with its own key order or selection, so a field added
// to the event has to be considered for each of them.
TEST(SDKAction, DumpAndJsonOfAFilledEvent) {
    SDKAction a;
    a.act = "fail";
    a.from = "CheckNetError";
    a.obj = "1.0.5";
    a.level = 7;
    a.amount = 3;
    a.sequence = -9999;
    a.open_days = 2;
    a.install_days_utc0 = 5;
    a.RFM = "r";
    // The debug line begins with a comma, leaves out version and res_version, and has its own
    // order: type stands before obj, and install_days before open_days, unlike in the map.
    EXPECT_EQ(a.Dump(),
              ",act:fail,from:CheckNetError,type:,obj:1.0.5,sequence:-9999,amount:3,value:0,RE_level:7,"
              "install_days:0,open_days:2,install_days_utc0:5,open_days_utc0:0,RFM:r,GIE:");
    // The JSON keeps the order of the map, and a null text appears as "" rather than as null.
    EXPECT_EQ(
        Qor::SDK::ObjectValue::MapToJson(a.GetActionData()).dump(),
        R"({"version":"","res_version":"","RFM":"r","GIE":"","open_days":2,"install_days":0,"open_days_utc0":0,)"
        R"("install_days_utc0":5,"act":"fail","from":"CheckNetError","obj":"1.0.5","type":"","RE_level":7,)"
        R"("amount":3,"sequence":-9999,"value":0})");
    // Firebase gets twelve of the sixteen fields: RFM, GIE and the two utc0 day counts are left
    // out, even though RFM and install_days_utc0 are set on this event.
    auto params = a.ToFirebaseParameterList();
    std::vector<std::string> names;
    for (auto& p : params) names.push_back(p.Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"version", "res_version", "open_days", "install_days", "act", "from",
                                        "obj", "type", "RE_level", "amount", "sequence", "value"}));
    // The positions follow the list of names above: 2 is open_days and 10 is sequence. The
    // explicit std::int64_t compares against an integer parameter, and the negative value must
    // survive.
    EXPECT_EQ(params[2], Firebase::Parameter("open_days", std::int64_t{2}));
    EXPECT_EQ(params[10], Firebase::Parameter("sequence", std::int64_t{-9999}));
}

// The level is a bit mask and one shared bit is enough to pass: 2 against 3 leaves 2 and passes, 2
// against 1 leaves 0 and fails.
TEST(SDKAction, SendLevelBits) {
    SDKAction a;
    EXPECT_TRUE(a.CheckSendFlag(2));
    a.flag_send_lv = 2;
    EXPECT_TRUE(a.CheckSendFlag(2));
    EXPECT_TRUE(a.CheckSendFlag(3));
    EXPECT_FALSE(a.CheckSendFlag(1));
    a.flag_send_lv = 1;
    EXPECT_FALSE(a.CheckSendFlag(2));
    // A level of 0 shares no bit with any mask, so such an event goes nowhere, not even when asked
    // about all targets.
    a.flag_send_lv = 0;
    EXPECT_FALSE(a.CheckSendFlag(Qor::SDK::SDKDefine::FLAG_SENDTO_ALL));
}

// The limit counts UTF-16 units while the strings are UTF-8, so a three-byte Chinese character
// costs one unit and a four-byte emoji costs two.
TEST(SendBaseAct, Utf16CutNeverSplitsACharacter) {
    std::string pair = "\xF0\x9F\x98\x80";  // one character, two UTF-16 code units
    struct Case {
        std::string in;
        std::size_t units;
        std::string out;
    } cases[] = {
        {"abc", 2, "ab"},     {"abc", 3, "abc"},           {"\xE4\xB8\xAD\xE6\x96\x87", 1, "\xE4\xB8\xAD"},
        {"a" + pair, 2, "a"}, {"a" + pair, 3, "a" + pair}, {pair + pair, 3, pair},
        {"", 5, ""},
    };
    // "a" plus the emoji needs 1 + 2 = 3 units, so a limit of 2 keeps just "a". Two emoji need 4,
    // so a limit of 3 keeps the first and leaves one unit unused.
    for (auto& c : cases) EXPECT_EQ(SendBaseAct::CutUtf16(c.in, c.units), c.out) << c.in << " " << c.units;
}

namespace {

// The senders hand their events to the manager, whose cache holds them until Init.
class SendBaseActTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        std::string tmpl = (std::filesystem::temp_directory_path() / "sendact-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, so it needs the writable buffer
        // that data() gives, and tmpl holds the real path afterwards.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
        Engine::Application::setPersistentDataFolder(dir.string());
    }
    void TearDown() override {
        // The application stops pointing at the folder before the folder is removed.
        Engine::Application::Reset();
        Engine::Runtime::Get().Reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    // Dereferences without a check, so a sender must have run first and the manager's Init must
    // not have been called, since that flushes the cache away. The reference is to the newest
    // event.
    static const SDKAction& Last() { return *SDKBaseManager::Instance()->ActionCache()->back(); }
};

}  // namespace

TEST_F(SendBaseActTest, BugLogTextsAreCutAndCarryTheirSendLevel) {
    std::string msg(1500, 'm');
    // 999 + 2 = 1001 units, one over the limit, so a single Chinese character is dropped. The kept
    // text is 1002 bytes long, which a cut by bytes would get wrong.
    std::string stack = std::string(999, 's') + "\xE4\xB8\xAD\xE4\xB8\xAD";
    SendBaseAct::ActBugLog(42, msg, stack, 2);
    const SDKAction& a = Last();
    EXPECT_EQ(a.id, "RE_bug_log");
    EXPECT_EQ(a.act, "bug_log");
    // The sender maps its arguments to general fields: the number goes to sequence, the message to
    // obj and the stack to type.
    EXPECT_EQ(a.sequence, 42);
    EXPECT_EQ(a.obj, std::string(1000, 'm'));
    EXPECT_EQ(a.type, std::string(999, 's') + "\xE4\xB8\xAD");
    EXPECT_EQ(a.flag_send_lv, 2);
}

TEST_F(SendBaseActTest, TheCatalogueOfIdentifiersAndActs) {
    // Lambdas without captures convert to plain function pointers, which lets senders with
    // different parameters share one table.
    struct Case {
        void (*send)();
        const char* id;
        const char* act;
    } cases[] = {
        {[] { SendBaseAct::ActUpdateOpen("1.0", "1.1"); }, "RE_update_open", "update_open"},
        {[] { SendBaseAct::ActRemote("r", "o"); }, "RE_remote", "r"},
        {[] { SendBaseAct::ActGM(); }, "RE_gm", "gm_init"},
        {[] { SendBaseAct::ActHotFix("complete", "", "2", "1", 0); }, "RE_hotfix", "complete"},
        {[] { SendBaseAct::ActForceUpdate("show", "1.0", "1.2"); }, "RE_hotfix", "show"},
        {[] { SendBaseAct::ActLoading("t", 3); }, "RE_loading", ""},
        {[] { SendBaseAct::ActPrivacy("play"); }, "RE_vantor2_privacy", "play"},
        {[] { SendBaseAct::ActLaunch("主包启动"); }, "RE_launch", "launch"},
    };
    // Two senders share the id RE_hotfix and differ in their act, and ActLoading leaves its act
    // empty, so id and act are checked together.
    for (auto& c : cases) {
        c.send();
        EXPECT_EQ(Last().id, c.id);
        EXPECT_EQ(Last().act, c.act);
        EXPECT_EQ(Last().flag_send_lv, Qor::SDK::SDKDefine::FLAG_SENDTO_ALL) << c.id;
    }
    // The argument order is not the field order: the third argument lands in type and the fourth
    // in obj.
    SendBaseAct::ActHotFix("fail", "UpdateFailed", "1.0.5", "7", 2);
    EXPECT_EQ(Last().from, "UpdateFailed");
    EXPECT_EQ(Last().type, "1.0.5");
    EXPECT_EQ(Last().obj, "7");
    EXPECT_EQ(Last().amount, 2);
    // The two versions go to from and obj; type stays empty, unlike in the hot-fix event with the
    // same id.
    SendBaseAct::ActForceUpdate("skip", "1.0", "1.2");
    EXPECT_EQ(Last().from, "1.0");
    EXPECT_EQ(Last().obj, "1.2");
    EXPECT_EQ(Last().type, "");
}

TEST_F(SendBaseActTest, TheLaunchEventCarriesTheDeviceFactsAsJson) {
    Engine::DeviceFacts facts;
    // The quotes in the model name test the escaping: the parse below would fail if they went into
    // the JSON text unescaped.
    facts.deviceModel = "Pixel \"7\"";
    facts.operatingSystem = "Android 14";
    facts.systemMemorySize = 7812;
    facts.deviceUniqueIdentifier = "abc";
    Engine::Application::setDevice(facts);
    SendBaseAct::ActLaunch("热更启动");
    EXPECT_EQ(Last().type, "热更启动");
    auto info = Engine::Json::parse(Last().obj);
    ASSERT_TRUE(info.is_object());
    auto props = Engine::Application::DeviceProperties();
    // Fatal on a mismatch, because the loop below indexes props by the position in the JSON.
    ASSERT_EQ(info.size(), props.size());
    std::size_t i = 0;
    for (auto& [name, value] : info.items()) {
        EXPECT_EQ(name, props[i].first) << "in the engine's order";
        EXPECT_EQ(value, props[i].second);
        ++i;
    }
    EXPECT_NE(Last().obj.find("Pixel \\\"7\\\""), std::string::npos) << Last().obj;
    // The memory size is a number in the facts but must be sent in quotes.
    EXPECT_NE(Last().obj.find("\"7812\""), std::string::npos) << "every value as text: " << Last().obj;
}
