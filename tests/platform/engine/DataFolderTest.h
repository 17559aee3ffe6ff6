#pragma once
// A fresh engine whose persistent data folder is an empty folder of its own, removed afterwards.
// The folder name carries the process id and the test name, so test programs run side by side never share
// one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Runtime.h"

class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        dir = std::filesystem::temp_directory_path() /
              ("engine-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Engine::Application::setPersistentDataFolder(dir.string());
        Engine::Preferences::Reload();
    }
    void TearDown() override {
        Engine::Runtime::Get().Reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
