#pragma once
// The patch pipeline's test fixture: a fresh engine, application folders and built-in resources
// (the launcher's layouts and a launch settings record written per test) in a temporary folder, the
// asset tests' pack served by resserver below "<root>/pc/100", and readers of what the pipeline did:
// the states it entered, the events it sent (held by the SDK manager, which is never started
// here), the loading page's labels and boxes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Launch/SDK/SDKAction.h"
#include "platform/engine/Log.h"
#include "tests/platform/assets/TestSupport.h"

class UILoadingAsset;

namespace PatchTest {

namespace fs = std::filesystem;

class PatchFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The launch settings record: the fixture's defaults (release, host on the resource server,
    // no update check) with `changes` merged over them.
    void WriteSettings(const nlohmann::json& changes = nlohmann::json::object());
    // Builds version v of the pack and serves it (the server starts on first use).
    void Publish(const std::string& v);
    std::string ServerUrl();
    // The resource server's request lines so far (empty before it started).
    std::string ServerLog() const;

    // Runs PatchManager::Run in host mode (the launch sequence's part of it: the record loaded,
    // the completion hook counting).
    void RunPatch();
    // Steps frames (1/60 s of game time each) until pred holds; false when it did not in time.
    bool StepUntil(const std::function<bool()>& pred, double seconds = 30);
    void StepFrames(int frames);
    // A new process on the same device: engine, singletons and caches reset, files kept.
    void Restart();

    std::vector<std::string> EnteredStates() const;
    bool Entered(const std::string& state) const;
    // The loading page's progress when `state` was first entered (-1 when it never was).
    float ProgressWhenEntered(const std::string& state) const;
    // The events sent so far with that id (RE_hotfix, ...), oldest first.
    std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> Events(const std::string& id) const;
    std::vector<std::string> Acts(const std::string& id) const;
    // The "RE_hotfix" events of the patch itself (the update check's "show", "skip", "update" and
    // "skip_btn" share the id and are left out).
    std::vector<std::shared_ptr<Vantor2::Launch::SDK::SDKAction>> PatchEvents() const;
    std::vector<std::string> PatchActs() const;
    std::vector<std::string> LogLines(Engine::LogType type) const;
    UILoadingAsset* Page() const;
    std::string PercentLabel() const;
    bool BoxShown() const;
    std::string BoxTitle() const;
    bool CancelShown() const;
    // Presses a button of the page through the hit test, as a player's tap.
    bool Press(const std::string& path);

    int patchOverCalls = 0;
    AssetTest::TempDir tmp;
    AssetTest::PackFixture pack{tmp / "pack"};

  private:
    void Listen();
    std::unique_ptr<AssetTest::ResServer> server_;
    nlohmann::json settings_;
    struct Line {
        Engine::LogType type;
        std::string text;
        float progress;  // of the loading page when the line was written
    };
    std::vector<Line> lines_;
    Engine::Event<const std::string&, const std::string&, Engine::LogType>::Handler listener_;
};

}  // namespace PatchTest
