#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/LaunchLocalDataMgr.h"
#include "libbase/LocalDataUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/QualityLevels.h"
#include "platform/engine/RecordWriter.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"

using Qor::LocalData::LocalDataUtils;

namespace {

// Compared byte for byte with the saved file, so field order, indentation and line ends count.
// ResVersion and QualityLevel are not fixed defaults: they repeat the "1.0.5" and the 2 that
// Restart sets up.
const char* kFirstRecord = R"({
  "$type": "LaunchLocalData, Launch",
  "AppVersion": "",
  "ResVersion": "1.0.5",
  "level": 0,
  "dlc": {
    "$type": "System.Collections.Generic.List`1[[System.String, mscorlib]], mscorlib",
    "$values": []
  },
  "LastVersion": "",
  "QualityLevel": 2,
  "IsFristEntry": true
})";

class LaunchLocalDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string rather
        // than a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "launchdata-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "res");
        Restart(false);
    }
    void TearDown() override {
        // The log handler captures the fixture, so it has to go before the fixture does.
        Engine::Log::messageReceived().Clear();
        LocalDataUtils::UseEncrypt(false);
        // Restart leaves the key alone, so a key that a test brought in through the settings would
        // otherwise stay for the next test.
        LocalDataUtils::SetKey(LocalDataUtils::kDefaultKey);
        Engine::Runtime::Get().Reset();
        std::filesystem::remove_all(root);
    }
    // A new process with release (or debug) launch settings; the files stay.
    void Restart(bool debug, const std::string& moreSettings = "") {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        LocalDataUtils::UseEncrypt(false);
        Engine::Application::setPersistentDataFolder((root / "data").string());
        Engine::Resources::SetRoot(root / "res");
        // The stream is a temporary and closes at the end of this statement, so the settings are
        // complete on disk before the steps below. `moreSettings` goes in right before the closing
        // brace and must therefore begin with a comma.
        std::ofstream(root / "res" / "SettingAsset.json")
            << R"({"isDebug": )" << (debug ? "true" : "false") << R"(, "ResVersionCode": "1.0.5")"
            << moreSettings << "}";
        Qor::LocalData::ResourcePath::Refresh();
        // A fresh record takes its QualityLevel from here, so this has to be set before Load.
        Engine::QualityLevels::SetQualityLevel(2);
        // Emptied before adding, so a test that restarts several times has one handler and each
        // message is stored once.
        Engine::Log::messageReceived().Clear();
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        mgr = LaunchLocalDataMgr::Instance();
        ASSERT_TRUE(mgr);
    }
    // The record's file, once the saves handed to the record writer have landed.
    std::filesystem::path File() const {
        Engine::RecordWriter::Flush();
        return root / "data" / "LaunchLocalData.json";
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string Xor(std::string s) {
        const std::string key = "Hb7tWm2QzN0=";
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(s[i] ^ key[i % key.size()]);
        return s;
    }
    // File waits for pending saves before the text is written, so a late save cannot overwrite it.
    void WriteObfuscated(const std::string& text) { std::ofstream(File(), std::ios::binary) << Xor(text); }

    std::filesystem::path root;
    LaunchLocalDataMgr* mgr = nullptr;
    std::vector<std::string> logs;
};

TEST_F(LaunchLocalDataTest, FirstReleaseLaunchWritesAnObfuscatedFreshRecord) {
    EXPECT_FALSE(LocalDataUtils::IsUseEncrypt()) << "only Load switches obfuscation on";
    mgr->Load();
    EXPECT_TRUE(LocalDataUtils::IsUseEncrypt());
    ASSERT_TRUE(std::filesystem::exists(File()));
    EXPECT_EQ(Xor(Read(File())), kFirstRecord);
    LaunchLocalData* d = mgr->GetData();
    EXPECT_EQ(d->ResVersion, "1.0.5");
    EXPECT_EQ(d->QualityLevel, 2);
    EXPECT_TRUE(d->IsFristEntry);
}

TEST_F(LaunchLocalDataTest, TheLaunchHandsTheSettingsKeyToTheFramework) {
    Restart(false, R"(, "LocalDataKey": "k9")");
    // The key from the settings is applied by Load, not by the restart.
    mgr->Load();
    EXPECT_EQ(LocalDataUtils::GetKey(), "k9");
    std::string disk = Read(File());
    ASSERT_GE(disk.size(), 2u);
    // The key starts at the first byte of the file: '{' (0x7B) with 'k' (0x6B) gives 0x10, and the
    // newline (0x0A) with '9' (0x39) gives 0x33.
    EXPECT_EQ(disk[0], static_cast<char>('{' ^ 'k'));
    EXPECT_EQ(disk[1], static_cast<char>('\n' ^ '9'));
}

TEST_F(LaunchLocalDataTest, DebugSettingsKeepThePlainText) {
    Restart(true);
    mgr->Load();
    EXPECT_FALSE(LocalDataUtils::IsUseEncrypt());
    EXPECT_EQ(Read(File()), kFirstRecord);
}

TEST_F(LaunchLocalDataTest, ReadsARecordAnotherBuildWrote) {
    // Every field differs from a fresh record, so the values checked below can only come from the
    // file. The CRLF line ends differ from what the first launch writes and must be accepted too.
    WriteObfuscated(
        "{\r\n  \"$type\": \"LaunchLocalData, Launch\",\r\n  \"AppVersion\": \"2.3.0\",\r\n  \"ResVersion\": "
        "\"77\",\r\n"
        "  \"level\": 12,\r\n  \"dlc\": {\r\n    \"$type\": "
        "\"System.Collections.Generic.List`1[[System.String, mscorlib]], "
        "mscorlib\",\r\n    \"$values\": [\r\n      \"forest\"\r\n    ]\r\n  },\r\n  \"LastVersion\": "
        "\"2.2.0\",\r\n"
        "  \"QualityLevel\": 4,\r\n  \"IsFristEntry\": false\r\n}");
    mgr->Load();
    LaunchLocalData* d = mgr->GetData();
    EXPECT_EQ(d->AppVersion, "2.3.0");
    EXPECT_EQ(d->ResVersion, "77");
    EXPECT_EQ(d->level, 12);
    EXPECT_EQ(d->dlc, std::vector<std::string>{"forest"});
    EXPECT_EQ(d->LastVersion, "2.2.0");
    EXPECT_EQ(d->QualityLevel, 4);
    EXPECT_FALSE(d->IsFristEntry);
    // An empty log shows the record was not treated as unreadable and replaced.
    EXPECT_TRUE(logs.empty());
}

TEST_F(LaunchLocalDataTest, AnUnreadableRecordIsKeptAsideAndTheLaunchGoesOn) {
    // Three kinds of damage: JSON cut off in the middle, valid JSON that names another type, and
    // text that is no JSON at all. The files stay between rounds, so from the second round on the
    // kept copy has to replace an older one.
    for (const char* damaged :
         {"{\"AppVersion\": \"2.", "{\"$type\": \"Tests.Other, Tests\"}", "plain text"}) {
        Restart(false);
        WriteObfuscated(damaged);
        // Leaves only what Load itself logs, so the count of one below is exact.
        logs.clear();
        EXPECT_NO_THROW(mgr->Load()) << damaged;
        EXPECT_EQ(Xor(Read(root / "data" / "LaunchLocalData.json.unreadable")), damaged) << "kept as it was";
        EXPECT_EQ(Xor(Read(File())), kFirstRecord) << "a fresh record in its place";
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind("Error: LaunchLocalDataMgr.Load: LaunchLocalData.json cannot be read", 0), 0u)
            << logs[0];
        EXPECT_NE(logs[0].find("LaunchLocalData.json.unreadable"), std::string::npos) << logs[0];
    }
    Restart(false);
    std::ofstream(File(), std::ios::binary) << kFirstRecord;  // written by a debug build: plain
    mgr->Load();
    EXPECT_TRUE(std::filesystem::exists(root / "data" / "LaunchLocalData.json.unreadable"));
    EXPECT_EQ(mgr->GetData()->ResVersion, "1.0.5");
}

TEST_F(LaunchLocalDataTest, SettersChangeTheHeldRecord) {
    // Setters and Save do not load by themselves; Load or GetData has to come first.
    EXPECT_THROW(mgr->SetPlayerLevel(3), std::logic_error) << "no record loaded yet";
    EXPECT_THROW(mgr->Save(), std::logic_error);
    LaunchLocalData* d = mgr->GetData();  // loads (and creates) on the spot
    ASSERT_TRUE(d);
    ASSERT_TRUE(std::filesystem::exists(File()));

    mgr->SetDlc("forest");
    // With the file gone, its return proves a write, even though the tag is already in the list
    // and the record stays the same.
    std::filesystem::remove(File());
    mgr->SetDlc("forest");
    EXPECT_TRUE(std::filesystem::exists(File())) << "written again although nothing changed";
    EXPECT_EQ(d->dlc, std::vector<std::string>{"forest"});
    mgr->SetDlc("Forest");
    EXPECT_EQ(d->dlc, (std::vector<std::string>{"forest", "Forest"})) << "ordinal comparison";

    mgr->SetPlayerLevel(9);
    mgr->SetQualityLevel(1);
    // Changes the record in memory only. It comes after the saving setters, because a later save
    // of the whole record would carry "200" to disk with it.
    mgr->SetResVersion("200");  // not saved
    EXPECT_EQ(d->ResVersion, "200");

    Restart(false);
    mgr->Load();
    LaunchLocalData* again = mgr->GetData();
    EXPECT_EQ(again->level, 9);
    EXPECT_EQ(again->QualityLevel, 1);
    EXPECT_EQ(again->dlc, (std::vector<std::string>{"forest", "Forest"}));
    EXPECT_EQ(again->ResVersion, "1.0.5") << "the unsaved resource version was lost";

    // Changed directly and not saved, so the next Load replaces it with the empty value on disk.
    // The record keeps its address, so `again` shows the reloaded values.
    again->AppVersion = "3.0";
    mgr->Load();
    EXPECT_EQ(mgr->GetData()->AppVersion, "") << "every Load reads the file again";
    EXPECT_EQ(mgr->GetData(), again) << "a pointer from GetData outlives a reload";
    EXPECT_EQ(again->level, 9);
}

}  // namespace
