/*
 * Gives each bridge test a clean engine, two commerce simulators on manual time and a temporary
 * folder, and tears them down afterwards. Simulated answers wait for time to move, so a test calls
 * the pump, which advances the running simulators, waits for their threads and then steps the
 * engine. Log lines collect in two lists, and the Java record is read through a separate function
 * that returns the requests since its last call.
 */
#pragma once
// A fresh engine, a dispatcher, the simulator's faces on the manual clock in a folder of their own,
// and a pump that lets answers travel: the simulator's clock, the Java answer thread, then frames.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "platform/commerce/DesktopCommerce.h"
#include "platform/commerce/android/AndroidCommerce.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaVm.h"
#include "platform/ui/Screen.h"

namespace bridges_test {

inline const bool kClassPath = [] {
    if (*LAUNCHER_TEST_JARS) Java::JavaVm::AddClassPath(LAUNCHER_TEST_JARS);
    return true;
}();

class BridgeTest : public testing::Test {
  protected:
    void SetUp() override {
        // Reading the constant makes sure its initializer, which adds the class path, has run: the
        // language lets an inline variable's dynamic initialization be put off until first use.
        ASSERT_TRUE(kClassPath);
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        std::string tmpl = (std::filesystem::temp_directory_path() / "bridges-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in the buffer, so tmpl holds the real
        // path only after this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        Engine::Application::setPersistentDataFolder(dir_.string());
        Engine::UI::Screen::SetSize(1080, 1920);
        Commerce::DesktopCommerce::Options o;
        o.manualTime = true;
        o.dataFolder = dir_ / "desktop";
        Commerce::DesktopCommerce::Configure(o);
        o.dataFolder = dir_ / "android";
        Commerce::AndroidCommerce::Configure(o);
        logHandler_ = LogHandler([this](const std::string& text, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Warning)
                warnings.push_back(text);
            else if (type == Engine::LogType::Log)
                infos.push_back(text);
        });
        // The handler captures this, so TearDown must remove it before the fixture is destroyed.
        Engine::Log::messageReceived().Add(logHandler_);
        Pier::PierSDKLog::SetEnable(true);
    }
    void TearDown() override {
        Engine::Log::messageReceived().Remove(logHandler_);
        Pier::PierSDK::SetDelegate(nullptr);
        Commerce::AndroidCommerce::Shutdown();
        Commerce::DesktopCommerce::Shutdown();
        Engine::Runtime::Get().Reset();
        Engine::Application::Reset();
        Pier::PierSDKLog::SetEnable(false);
        std::filesystem::remove_all(dir_);
    }

    // Moves the simulators' clocks by `seconds` in small steps, letting every answer reach its
    // callback through the Java thread (Android) or directly (desktop, iOS) and the frames.
    void Pump(double seconds, double step = 0.05) {
        // The small margin absorbs rounding in t, and the end point counts as a step: 0.5 seconds
        // at 0.05 gives 11 steps, or 0.55 seconds of clock, and zero seconds still gives one.
        for (double t = 0; t < seconds + 1e-9; t += step) {
            if (Commerce::AndroidCommerce::Running()) {
                Commerce::AndroidCommerce::Core().thread().Advance(step);
                Commerce::AndroidCommerce::WaitIdle();
            }
            if (Commerce::DesktopCommerce::Running()) {
                Commerce::DesktopCommerce::Core().thread().Advance(step);
                Commerce::DesktopCommerce::Core().thread().WaitIdle();
            }
            // Frames come after both waits, so answers already handed over by the simulators can
            // be delivered in this same step.
            Engine::Runtime::Get().Step(step);
        }
    }

    std::filesystem::path dir_;
    std::vector<std::string> warnings, infos;
    using LogHandler = Engine::Delegate<void(const std::string&, const std::string&, Engine::LogType)>;
    LogHandler logHandler_;
};

// The Java side's record of the requests since the last call.
inline std::vector<std::string> JavaCalls() {
    // The function-local static installs the recorder once per process, on the first call, so make
    // that call before the requests to be recorded.
    static Java::JavaClass recorder = [] {
        auto c = Java::JavaClass::Find("com.vantor.commercetest.Recorder");
        c.CallStatic("install");
        return c;
    }();
    JNIEnv* env = Java::ThreadEnv::Current();
    Java::LocalFrame frame(env, 8);
    jmethodID take = recorder.StaticMethodId(env, "take", "()[Ljava/lang/String;");
    auto arr = static_cast<jobjectArray>(env->CallStaticObjectMethod(recorder.get(), take));
    Java::JavaError::ThrowIfPending(env);
    std::vector<std::string> out;
    for (jsize i = 0; i < env->GetArrayLength(arr); ++i)
        out.push_back(
            Java::JavaString::ToNative(env, static_cast<jstring>(env->GetObjectArrayElement(arr, i)))
                .value_or(""));
    return out;
}

}  // namespace bridges_test
