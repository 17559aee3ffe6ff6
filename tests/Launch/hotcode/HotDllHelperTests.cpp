// HotDllHelper over a real game code module: calls before set-up, the entry point, the error line
// of every failing call, and the singletons that module and host share.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "libbase/DebugUtils.h"
#include "libbase/LogicTimerMgr.h"
#include "libbase/NetMessageMgr.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/hotcode/CodeRuntime.h"

using Qor::Utils::DebugUtils;

namespace {

// One message caught from the engine log; the second string the log event passes is dropped.
struct Line {
    std::string text;
    Engine::LogType type;
};

// A failing CallDllFunc shows itself only in the log, so the tests read their results from
// `lines`. The module, the flag behind IsHotOk and the log event are static and outlive a test,
// which is why SetUp and TearDown must mirror each other.
class HotDllHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Debug;
        // Added last, so nothing logged by the steps above can land in `lines` and upset the exact
        // counts in the tests.
        Engine::Log::messageReceived().Add(handler_);
    }
    void TearDown() override {
        // The handler captures this fixture. Left in the static event, it would push into a
        // destroyed vector at the next message.
        Engine::Log::messageReceived().Remove(handler_);
        // Forgets the module and clears the flag; CallsBeforeSetUpDoNothing relies on finding both
        // unset.
        HotDllHelper::SetUp(nullptr, false);
        Engine::Runtime::Get().Reset();
    }

    // Reads the built module as raw bytes and hands them over with their SHA-256. The hash is
    // taken from the same bytes, so the two agree whatever the build produced.
    static const HotCode::CodeModule& Game() {
        std::ifstream in(HOTCODE_BRIDGE_GAME, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return HotCode::CodeRuntime::LoadModule(bytes, HotCode::CodeRuntime::Sha256Hex(bytes));
    }

    std::vector<Line> lines;

  private:
    // Kept as a member because TearDown has to pass the same handler to Remove that SetUp passed
    // to Add.
    Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler handler_{
        [this](const std::string& text, const std::string&, Engine::LogType type) {
            lines.push_back({text, type});
        }};
};

}  // namespace

TEST_F(HotDllHelperTest, CallsBeforeSetUpDoNothing) {
    // Loads the module without giving it to SetUp: GameApp then exists in the process, yet the
    // bridge must not reach it.
    Game();
    HotCode::ObjectArray args;
    HotDllHelper::CallDllFunc("GameApp", "Start");
    HotDllHelper::CallDllFunc("Missing", "Start");
    // Post appends one element when it runs, so an array that stays empty shows it was not called.
    HotDllHelper::CallDllFunc("Vantor2.HotFix.GameAppCalls", "Post", args);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(args.empty());
    EXPECT_FALSE(HotDllHelper::IsHotOk());
}

TEST_F(HotDllHelperTest, CallsStaticMethodsOfTheModuleItWasSetUpWith) {
    HotDllHelper::SetUp(&Game(), true);
    EXPECT_TRUE(HotDllHelper::IsHotOk());
    HotDllHelper::CallDllFunc("GameApp", "Start");
    HotDllHelper::CallDllFunc("Vantor2.HotFix.GameAppCalls", "SDK_OnSDKInitEnd");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "GameApp.Start ran");
    EXPECT_EQ(lines[1].text, "SDK_OnSDKInitEnd ran");

    // The array goes in by reference and carries the result back: it starts as {1}, Post appends
    // "posted", and the caller sees two elements.
    HotCode::ObjectArray args{1};
    HotDllHelper::CallDllFunc("Vantor2.HotFix.GameAppCalls", "Post", args);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(args[1]), "posted");

    // With an argument IsHotOk sets the flag, without one it reads it.
    HotDllHelper::IsHotOk(false);
    EXPECT_FALSE(HotDllHelper::IsHotOk());
}

TEST_F(HotDllHelperTest, EveryFailureIsOneErrorLineAndNeverReachesTheCaller) {
    HotDllHelper::SetUp(&Game(), true);
    // `withArray` picks the overload, and with it the expected prefix: the array form reports
    // itself as CallDllFunc1. Twice registers two methods named Start, so a look-up by name alone
    // cannot choose between them.
    struct Case {
        const char* type;
        const char* method;
        bool withArray;
        std::string line;  // the start of the error line
    } cases[] = {
        {"InstanceApp", "Start", false,
         "HotDllHelper.CallDllFunc err: typeName=InstanceApp, methodName=Start, err=HotCode.WrongShape: "
         "cannot bind "
         "InstanceApp.Start: it is an instance method"},
        {"Missing", "Start", false,
         "HotDllHelper.CallDllFunc err: typeName=Missing, methodName=Start, err=HotCode.TypeNotFound: type "
         "\"Missing\" "
         "not found in module \"BridgeGame\"\n   at "},
        {"Twice", "Start", false,
         "HotDllHelper.CallDllFunc err: typeName=Twice, methodName=Start, err=HotCode.AmbiguousMatch: more "
         "than one "
         "method named \"Start\""},
        {"GameApp", "Stop", false,
         "HotDllHelper.CallDllFunc err: typeName=GameApp, methodName=Stop, err=HotCode.MethodNotFound: "},
        {"Thrower", "Start", false,
         "HotDllHelper.CallDllFunc err: typeName=Thrower, methodName=Start, err=std::logic_error: entry "
         "point "
         "failed\n   at Thrower.Start()\n   at "},
        {"GameApp", "Start", true,
         "HotDllHelper.CallDllFunc1 err: typeName=GameApp, methodName=Start, err=HotCode.WrongShape: cannot "
         "bind "
         "GameApp.Start: its shape is (), (object[]) is needed"},
        {"Missing", "Post", true,
         "HotDllHelper.CallDllFunc1 err: typeName=Missing, methodName=Post, err=HotCode.TypeNotFound: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method);
        // The fixture's list grows over the whole test, so it is emptied for each case to keep the
        // count of one meaningful.
        lines.clear();
        HotCode::ObjectArray args;
        if (c.withArray)
            EXPECT_NO_THROW(HotDllHelper::CallDllFunc(c.type, c.method, args));
        else
            EXPECT_NO_THROW(HotDllHelper::CallDllFunc(c.type, c.method));
        // InstanceApp, Twice and GameApp log a line of their own when Start runs, so a single line
        // also shows the method was not entered. Thrower.Start is entered, and its exception
        // becomes the line.
        ASSERT_EQ(lines.size(), 1u) << "one line, and no call of the method";
        EXPECT_EQ(lines[0].type, Engine::LogType::Error);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the stack lines after the prefix are left uncompared.
        EXPECT_EQ(lines[0].text.rfind(c.line, 0), 0u) << lines[0].text;
    }
}

TEST_F(HotDllHelperTest, AThrowingEntryPointDoesNotStopTheLaunchSequence) {
    // The launch sequence's order: notices queued early, the entry point, then the gate.
    HotFixHandler::HotFixOver(false);
    HotFixHandler::mHotActions.clear();
    // Queued before SetUp has supplied a module. That works because the lambda looks the method up
    // when it runs, not when it is added.
    HotFixHandler::AddHotfixCall(
        [] { HotDllHelper::CallDllFunc("Vantor2.HotFix.GameAppCalls", "SDK_OnSDKInitEnd"); });
    HotDllHelper::SetUp(&Game(), true);
    HotDllHelper::CallDllFunc("Thrower", "Start");
    ASSERT_EQ(lines.size(), 1u) << "the failure is logged, not raised";
    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, Engine::LogType::Error);
    EXPECT_EQ(lines[1].text, "SDK_OnSDKInitEnd ran");
    HotFixHandler::HotFixOver(false);
}

TEST_F(HotDllHelperTest, ModuleAndHostSeeTheSameSingletons) {
    HotDllHelper::SetUp(&Game(), true);
    HotCode::ObjectArray got;
    HotDllHelper::CallDllFunc("Probe", "Singletons", got);
    // A failed call leaves the array empty and logs the reason, so the first log line is printed
    // with the failure.
    ASSERT_EQ(got.size(), 2u) << (lines.empty() ? "" : lines[0].text);
    // Compares addresses: if the module had its own copy of the singleton, the pointer would
    // differ. The module stores a plain void*, and any_cast needs exactly that type.
    EXPECT_EQ(std::any_cast<void*>(got[0]), static_cast<void*>(Qor::Utils::LogicTimerMgr::Instance()));
    EXPECT_EQ(std::any_cast<void*>(got[1]),
              static_cast<void*>(Qor::EventSystem::EventDispatcher::NetMessageMgr::Instance()));
}
