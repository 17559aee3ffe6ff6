/*
 * Gives each test its own folder and a known starting state, then undoes it. SetUp writes the
 * settings file before the resource root is set and the paths are refreshed, because the refresh
 * needs the file in place. From then on a log handler appends to one list, which tests query by
 * prefix. A derived fixture calls this SetUp first and stops if it failed, and calls this TearDown
 * last.
 */
#pragma once
// What the SDK manager's tests share: an application in a temporary folder (launch settings with a
// resource version, persistent data, version "2.3.0"), a fresh engine, the engine log collected as
// "Type: text" lines, and on tear-down every global the manager touches put back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "libbase/DebugUtils.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/ResourcePath.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/firebase/FirebaseClient.h"

class SdkAppFixture : public ::testing::Test {
  protected:
    using DebugUtils = Qor::Utils::DebugUtils;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sdkapp-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "res");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(root / "res" / "SettingAsset.json")
            << R"({"isDebug": false, "ResVersionCode": "1.0.5"})";
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        Engine::Application::setPersistentDataFolder((root / "data").string());
        Engine::Application::setVersion("2.3.0");
        Engine::Resources::SetRoot(root / "res");
        Qor::LocalData::ResourcePath::Refresh();
        // Saved before the change below, so that TearDown can restore it; the level is static and
        // outlives the test.
        savedLevel = DebugUtils::LogLevel;
        DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Info;
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                lines.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        // The gate and the queue are static too, so they are cleared here in case something
        // earlier left them set.
        HotFixHandler::HotFixOver(false);
        HotFixHandler::mHotActions.clear();
    }
    void TearDown() override {
        DebugUtils::Init(nullptr, nullptr, false);
        // The handler captured this fixture and must not outlive it.
        Engine::Log::messageReceived().Clear();
        HotDllHelper::SetUp(nullptr, false);
        HotFixHandler::HotFixOver(false);
        HotFixHandler::mHotActions.clear();
        Engine::Runtime::Get().Reset();
        Firebase::FirebaseClient::SetBackend(nullptr);
        Qor::LocalData::LocalDataUtils::UseEncrypt(false);
        Engine::Application::Reset();
        DebugUtils::LogLevel = savedLevel;
        // Comes last, after the engine and the application have let go of the folder.
        std::filesystem::remove_all(root);
    }
    // The collected log lines that start with `prefix` ("Error: ", "Log: Lumo ...").
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    std::filesystem::path root;
    std::vector<std::string> lines;
    DebugUtils::DebugLogLevel savedLevel{};
};
