/*
 * Gives each bridge test a reset engine, a facade whose calls end in a recording delegate, and a
 * list of the log lines written. A test either calls the facade and reads the delegate's record,
 * or posts a text with Send and runs Frame to have the dispatcher deliver it. Nothing sent arrives
 * until that frame.
 */
#pragma once
// Shared set-up of the bridge tests: a fresh engine, a recording delegate behind the facade, and the
// log lines written meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "RecordingDelegate.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

struct LogLine {
    Engine::LogType type;
    std::string text;
};

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        auto d = std::make_unique<RecordingDelegate>();
        // Borrowed before ownership moves to the facade, so the pointer is good only while the
        // facade keeps this delegate.
        delegate = d.get();
        Pier::PierSDK::SetDelegate(std::move(d));
        Pier::PierSDK::Agent();
        dispatcher = Pier::PierSDKCallback::Instance();
        Pier::PierSDKLog::SetEnable(true);
        Engine::Log::setEnabled(true);
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                logs.push_back({t, m});
            });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed before the later resets can log into
        // it.
        Engine::Log::messageReceived().Clear();
        Pier::PierSDKLog::SetEnable(false);
        Engine::Log::setEnabled(true);
        Engine::Runtime::Get().Reset();
        Pier::PierSDK::SetDelegate(nullptr);
        Engine::Log::setEcho(true);
    }
    static void Frame() { Engine::Runtime::Get().Step(1.0 / 60); }
    static void Send(const std::string& text) {
        Engine::Runtime::Get().PostMessage(Pier::PierSDKCallback::kObjectName,
                                           Pier::PierSDKCallback::kMethodName, text);
    }
    int Count(Engine::LogType type, const std::string& part = {}) const {
        int n = 0;
        // An empty part is found in any text, so leaving it out counts by type alone.
        for (auto& l : logs) n += l.type == type && l.text.find(part) != std::string::npos;
        return n;
    }

    RecordingDelegate* delegate = nullptr;
    Pier::PierSDKCallback* dispatcher = nullptr;
    std::vector<LogLine> logs;
};
