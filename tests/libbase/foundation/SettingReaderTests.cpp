/*
 * Checks which settings record is chosen, when it is cached and which defaults it has. The fixture
 * tests write JSON files into a temporary folder used as the resource root, call Codex, and look
 * at the record, the logged errors and the read counts. The runtime is reset around each of them
 * so that one test's state does not reach the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libbase/SettingReader.h"
#include "platform/engine/Runtime.h"

using namespace Qor;
namespace fs = std::filesystem;

namespace {

class SettingReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        Engine::Resources::SetRoot(dir);
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                if (t == Engine::LogType::Error) errors.push_back(m);
            });
    }
    void TearDown() override {
        Engine::Log::messageReceived().Clear();
        Engine::Runtime::Get().Reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& json) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Codex reads it.
        std::ofstream(dir / (name + ".json")) << json;
    }
    fs::path dir;
    std::vector<std::string> errors;
};

TEST_F(SettingReaderTest, SubGameRecordWinsAndMainIsNeverRead) {
    Write("SubGameSettingAsset", R"({"GameName":"sub","VersionCode":7})");
    Write("SettingAsset", R"({"GameName":"main"})");
    auto s = SettingReader::Codex();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GameName, "sub");
    EXPECT_EQ(s->VersionCode, 7);
    EXPECT_EQ(s->HotResConfig, (std::vector<std::string>{"mainapp", "hotfix"}))
        << "defaults for absent fields";
    EXPECT_EQ(SettingReader::Codex(), s) << "cached";
    EXPECT_EQ(Engine::Resources::ReadCount("SettingAsset"), 0);
    EXPECT_EQ(Engine::Resources::ReadCount("SubGameSettingAsset"), 1);
}

TEST_F(SettingReaderTest, MainRecordFoundWithoutError) {
    Write("SettingAsset", R"({"GameName":"main","isOffLine":true})");
    auto s = SettingReader::Codex();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GameName, "main");
    EXPECT_TRUE(s->isOffLine);
    // A missing SubGameSettingAsset is normal and falls through to the main record silently.
    EXPECT_TRUE(errors.empty());
}

TEST_F(SettingReaderTest, MissingRecordLogsOnEveryRead) {
    EXPECT_FALSE(SettingReader::Codex());
    // A failed lookup is not cached: the second call searches again and logs a second error, and a
    // file written later is found.
    EXPECT_FALSE(SettingReader::Codex());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Resources 资源目录中无法找到 配置文件 -> SettingAsset");
    Write("SettingAsset", "{}");
    EXPECT_TRUE(SettingReader::Codex()) << "found once it exists";
}

TEST(SettingAssetTest, BaseUrlAndDefaults) {
    SettingAsset s;
    // Each of the three parts is followed by a slash even when empty, hence three slashes.
    EXPECT_EQ(s.GetBaseUrl(), "///");
    s.BaseUrl = "http://h";
    s.RootFolder = "r";
    s.BuildTime = "t";
    EXPECT_EQ(s.GetBaseUrl(), "http://h/r/t/");
    EXPECT_EQ(s.VersionCode, 100);
    EXPECT_FALSE(s.PromoteGames.has_value());
    EXPECT_EQ(s.signature.size(), 32u);
    EXPECT_EQ(s.MetadataForAOTAssemblies.size(), 4u);
    auto fields = Engine::ToJson(s);
    EXPECT_EQ(fields.begin().key(), "Language");
    // The sum is 33 + 2 + 3, so adding or removing a serialized field means changing this number.
    EXPECT_EQ(fields.size(), 38u) << "33 authored fields, two key settings, three product pages";
}

}  // namespace
