/*
 * Gives the SDK helper tests their common ground. A test calls the helper through one of its
 * interfaces, sends a native answer, steps some frames and then reads the log lines or the
 * delegate's records. The fakes go into the process-wide facade and Facebook client before the
 * helper is built, and the helper is dropped before they are removed. Keep that order, so that the
 * helper does not outlive what it talks to.
 */
#pragma once
// The commerce SDK helper over the real facade and dispatcher, with a scripted delegate whose
// answers arrive as native messages in the next frame, the Facebook layer's test backend, and the
// log lines captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PierCommerceOverSea/PierSDK.h"
#include "ScriptedDelegate.h"
#include "libbase/DebugUtils.h"
#include "libresdk/PierSDKHelper/PierSDKHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/facebook/TestFacebookBackend.h"

class HelperFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        savedLevel = Qor::Utils::DebugUtils::LogLevel;
        Qor::Utils::DebugUtils::LogLevel = Qor::Utils::DebugUtils::DebugLogLevel::Info;
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                // The type name comes first so that Lines can select by it, for example with the
                // prefix "Error:".
                lines.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
        auto owned = std::make_unique<ScriptedDelegate>();
        // The facade owns the delegate from the next line on; this pointer is for scripting and
        // ends with TearDown.
        native = owned.get();
        Pier::PierSDK::SetDelegate(std::move(owned));
        Pier::PierSDK::Agent();
        facebook = std::make_shared<Facebook::TestFacebookBackend>();
        Facebook::FacebookClient::SetBackend(facebook);
        helper = std::make_shared<Qor::SDK::PierSDKHelper::PierSDKHelper>();
    }
    void TearDown() override {
        helper.reset();
        // The lambda added in SetUp was not kept, so it cannot be removed singly. It captures the
        // fixture and must not stay subscribed.
        Engine::Log::messageReceived().Clear();
        Pier::PierSDK::SetDelegate(nullptr);
        Facebook::FacebookClient::SetBackend(nullptr);
        Engine::Runtime::Get().Reset();
        Qor::Utils::DebugUtils::LogLevel = savedLevel;
    }
    static void Frames(int n = 2) {
        for (int i = 0; i < n; ++i) Engine::Runtime::Get().Step(1.0 / 60);
    }
    // Game time moves by at most a third of a second per frame.
    static void AdvanceGameTime(double seconds) {
        // The last step may pass the target by up to a third of a second; 30 seconds take about 90
        // steps.
        double until = Engine::Time::time() + seconds;
        while (Engine::Time::time() < until) Engine::Runtime::Get().Step(1.0 / 3);
    }
    // Starts the commerce SDK with a successful answer.
    void StartSdk() {
        sdk().Init(std::make_shared<Qor::SDK::SDKInitParams>(), nullptr);
        // at() throws if Init did not reach the delegate, so the test fails here and not on a
        // later check.
        ScriptedDelegate::Answer(native->lastCallId.at("InitPierSDK"), 1,
                                 R"({"userId":77,"countryCode":"DE"})");
        Frames();
    }
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // The three accessors return the same object, each through a different interface.
    Qor::SDK::ISDKHelper& sdk() { return *helper; }
    Qor::SDK::IRemoteDataLoaderSaver& saves() { return *helper; }
    Qor::SDK::IFacebookFunc& fb() { return *helper; }

    std::vector<std::string> lines;
    ScriptedDelegate* native = nullptr;
    std::shared_ptr<Facebook::TestFacebookBackend> facebook;
    std::shared_ptr<Qor::SDK::PierSDKHelper::PierSDKHelper> helper;
    Qor::Utils::DebugUtils::DebugLogLevel savedLevel{};
};
