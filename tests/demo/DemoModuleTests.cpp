// The demo game's module, loaded from its bytes and started through the hot-code bridge.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Launch/HotDllHelper.h"
#include "libbase/DebugUtils.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/hotcode/CodeRuntime.h"

TEST(DemoModule, StartsAndRunsItsGameLoop) {
    Engine::Runtime::Get().Reset();
    Qor::Utils::DebugUtils::LogLevel = Qor::Utils::DebugUtils::DebugLogLevel::Info;
    std::vector<std::string> lines;
    Engine::Log::messageReceived().Add(
        [&](const std::string& m, const std::string&, Engine::LogType) { lines.push_back(m); });

    std::ifstream in(DEMO_MODULE, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    const auto& module = HotCode::CodeRuntime::LoadModule(bytes, HotCode::CodeRuntime::Sha256Hex(bytes));
    HotDllHelper::SetUp(&module, true);
    HotDllHelper::CallDllFunc("GameApp", "Start");
    EXPECT_TRUE(Engine::SceneObject::Find("DemoGame"));
    for (int i = 0; i < 70; i++) Engine::Runtime::Get().Step(1.0 / 60);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Demo game started"), lines.end());
    bool heartbeat = std::any_of(lines.begin(), lines.end(),
                                 [](auto& l) { return l.rfind("Demo game: 1 s played", 0) == 0; });
    EXPECT_TRUE(heartbeat);
    Engine::Log::messageReceived().Clear();
    Engine::Runtime::Get().Reset();
}
