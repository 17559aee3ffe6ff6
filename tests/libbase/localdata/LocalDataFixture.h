/*
 * Gives a test its own temporary directory and points the engine's data, read-only and resource
 * folders into it. Engine state, the encryption switch and the key outlive a test, so SetUp and
 * TearDown both reset them and the order of tests does not matter. Engine log messages are
 * gathered in `logs`.
 */
#pragma once
// A fresh engine with its folders in a temporary directory, obfuscation off, no launch settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libbase/LocalDataUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"

class LocalDataFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        // mkdtemp replaces the X characters in place, so it needs a writable string, and `root` is
        // taken from it only afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "localdata-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        data = root / "data";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(root / "res");
        Engine::Application::setPersistentDataFolder(data.string());
        Engine::Application::setReadOnlyDataFolder((root / "app" / "ReadOnlyData").string());
        Engine::Resources::SetRoot(root / "res");
        Qor::LocalData::ResourcePath::Refresh();
        Qor::LocalData::LocalDataUtils::UseEncrypt(false);
        Qor::LocalData::LocalDataUtils::SetKey(Qor::LocalData::LocalDataUtils::kDefaultKey);
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
    }
    void TearDown() override {
        // The handler captures this fixture, so it has to go before the fixture is destroyed.
        Engine::Log::messageReceived().Clear();
        Qor::LocalData::LocalDataUtils::UseEncrypt(false);
        Qor::LocalData::LocalDataUtils::SetKey(Qor::LocalData::LocalDataUtils::kDefaultKey);
        Engine::Runtime::Get().Reset();
        std::filesystem::remove_all(root);
    }
    // The stream is a temporary, closed at the end of the statement, so a read right after it sees
    // the whole text.
    void WriteSettings(const std::string& json) { std::ofstream(root / "res" / "SettingAsset.json") << json; }
    // A missing file gives an empty string, the same as an empty file.
    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The directory order is unspecified, so a comparison with more than one name needs sorting
    // first.
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> v;
        for (auto& e : std::filesystem::directory_iterator(data)) v.push_back(e.path().filename());
        return v;
    }

    std::filesystem::path root, data;
    std::vector<std::string> logs;
};
