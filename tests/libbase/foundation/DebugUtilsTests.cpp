/*
 * Checks what the debug logging helpers send to the engine log, at which levels, and in what form.
 * The fixture subscribes a recorder to the engine's message event, so a test sets the static
 * level, logs, and then reads the recorded type and text. The level, the Init callbacks and the
 * subscriber list outlive a single test, which is why the fixture puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libbase/DebugUtils.h"

using namespace Qor::Utils;
using Engine::LogType;
using L = DebugUtils::DebugLogLevel;

namespace {

class DebugUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::messageReceived().Clear();
        Engine::Log::setEcho(false);
        // The recorder captures this, so TearDown has to clear the subscribers before the fixture
        // object goes away.
        Engine::Log::messageReceived().Add([this](const std::string& m, const std::string&, LogType t) {
            lines.push_back({t, m});
        });
        saved = DebugUtils::LogLevel;
    }
    void TearDown() override {
        DebugUtils::LogLevel = saved;
        // Callbacks passed to Init in a test capture that test's locals by reference and must not
        // be called once it has ended.
        DebugUtils::Init(nullptr, nullptr, false);
        Engine::Log::messageReceived().Clear();
        Engine::Log::setEcho(true);
    }
    std::vector<std::pair<LogType, std::string>> lines;
    L saved{};
};

TEST_F(DebugUtilsTest, LevelFilter) {
    struct Case {
        L level;
        int expected;  // lines written by Log, LogWarning, LogError
    } cases[] = {{L::Off, 0}, {L::Error, 1}, {L::Warnning, 2}, {L::Info, 3}, {L::Debug, 3}};
    // Each level lets its own kind and the more severe ones through: Warnning drops the plain line
    // and keeps two. Debug gives the same three as Info, since Log already writes at Info.
    for (auto c : cases) {
        lines.clear();
        DebugUtils::LogLevel = c.level;
        DebugUtils::Log("i");
        DebugUtils::LogWarning("w");
        DebugUtils::LogError("e");
        EXPECT_EQ(static_cast<int>(lines.size()), c.expected) << static_cast<int>(c.level);
    }
    DebugUtils::LogLevel = L::Error;
    lines.clear();
    DebugUtils::LogError("x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogType::Error);
}

TEST_F(DebugUtilsTest, BelowThresholdNothingIsFormatted) {
    DebugUtils::LogLevel = L::Error;
    // One argument fills only index 0, so {5} throws as soon as the text is formatted. The level
    // test must therefore come before formatting.
    EXPECT_NO_THROW(DebugUtils::Log("{5}", 1)) << "a bad format is never looked at when filtered";
    DebugUtils::LogLevel = L::Info;
    EXPECT_THROW(DebugUtils::Log("{5}", 1), FormatError);
}

TEST_F(DebugUtilsTest, TextWithoutArgumentsIsWrittenAsItStands) {
    DebugUtils::LogLevel = L::Info;
    DebugUtils::Log("{not a format} {0}");
    DebugUtils::Log("{0} err: data = {1}", "F", 3);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "{not a format} {0}");
    EXPECT_EQ(lines[1].second, "F err: data = 3");
}

TEST_F(DebugUtilsTest, ColouredMessages) {
    DebugUtils::LogLevel = L::Info;
    DebugUtils::Log("ok", Engine::Color::green());
    // Channels are clamped to 0..1 and scaled to two hex digits: 2.0 gives FF, -1.0 gives 00, and
    // 0.5 is 127.5, rounded up to 80. Alpha is left out of the tag.
    DebugUtils::Log("v={0}", Engine::Color{2.0f, -1.0f, 0.5f, 0.1f}, 7);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "<color=#00FF00>ok</color>");
    EXPECT_EQ(lines[1].second, "<color=#FF0080>v=7</color>");
}

TEST_F(DebugUtilsTest, ErrorWithEventRespectsLevel) {
    std::vector<std::tuple<int, std::string, std::string>> events;
    DebugUtils::Init([&](int i, const std::string& t, const std::string& m) { events.emplace_back(i, t, m); },
                     nullptr, false);
    DebugUtils::LogLevel = L::Off;
    DebugUtils::LogErrorWithEvent(30, "SDKSendAct", "x {0}", 1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(lines.empty());
    DebugUtils::LogLevel = L::Error;
    // The event receives the formatted text along with its number and name, while the log line
    // carries the text alone.
    DebugUtils::LogErrorWithEvent(30, "SDKSendAct", "x {0}", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_tuple(30, std::string("SDKSendAct"), std::string("x 1")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "x 1");
}

TEST_F(DebugUtilsTest, EngineHookForwardsOncePerInit) {
    int forwarded = 0;
    LogType kind{};
    DebugUtils::LogMessageReceived cb = [&](const std::string&, const std::string&, LogType t) {
        forwarded++;
        kind = t;
    };
    DebugUtils::Init(nullptr, cb, true);
    Engine::Log::Warning("w");
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(kind, LogType::Warning);
    // A second Init adds a subscription and keeps the first, so the count goes from 1 to 3 with
    // one more message.
    DebugUtils::Init(nullptr, cb, true);
    Engine::Log::Error("e");
    EXPECT_EQ(forwarded, 3) << "two subscriptions, two deliveries";
}

// Log lines such as "PierSDKIapHelper.{0}" carry the method's name alone, never the compiler's
// signature with its namespaces and parameter types.
struct FuncNameProbe {
    static std::string Init(const std::vector<std::string>&) { return DebugUtils::FuncName(); }
    std::string QueryPurchase() const { return DebugUtils::FuncName(); }
};

TEST_F(DebugUtilsTest, FuncNameIsTheCallersOwnNameWithoutItsSignature) {
    // TEST_F puts the test's code in a method named TestBody.
    EXPECT_EQ(DebugUtils::FuncName(), "TestBody");
    EXPECT_EQ(FuncNameProbe::Init({}), "Init");
    EXPECT_EQ(FuncNameProbe{}.QueryPurchase(), "QueryPurchase");
}

}  // namespace
