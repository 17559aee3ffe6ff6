#pragma once
// A fresh engine with the test resources as the built-in resources folder.
#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Resources::SetRoot(UI_TEST_RESOURCES);
        Engine::Log::setEcho(false);
    }
    void TearDown() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(true);
    }
    Engine::Runtime& rt = Engine::Runtime::Get();
};
