#pragma once
// A fresh engine with the demo's built-in resources (the loading page, the dialog, the launch
// settings) and an empty persistent data folder; frames advance on the manual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PromptTexts.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/ResourcePath.h"
#include "platform/engine/Application.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/ui/Screen.h"

class LaunchUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Application::Reset();
        Engine::UI::Screen::SetSize(1080, 1920);  // a portrait phone
        Engine::Log::setEcho(false);
        std::string tmpl = (std::filesystem::temp_directory_path() / "launchui-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        data = tmpl;
        Engine::Application::setPersistentDataFolder(data.string());
        Engine::Resources::SetRoot(DEMO_RESOURCES);
        Qor::LocalData::ResourcePath::Refresh();
        Engine::Log::messageReceived().Clear();
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        EnsurePromptTexts();
    }
    void TearDown() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::messageReceived().Clear();
        Engine::Application::Reset();
        Qor::LocalData::LocalDataUtils::UseEncrypt(false);
        std::filesystem::remove_all(data);
    }
    // Runs frames of dt seconds of real (and, at time scale 1, game) time.
    void Advance(double seconds, double dt = 1.0 / 60) {
        const double end = clock.Now() + seconds;
        while (clock.Now() + 1e-9 < end) {
            clock.Advance(dt);
            Engine::Runtime::Get().Step(dt);
        }
    }
    bool Logged(const std::string& line) const {
        for (auto& l : logs)
            if (l == line) return true;
        return false;
    }

    Engine::ManualClock clock;
    std::filesystem::path data;
    std::vector<std::string> logs;
};
