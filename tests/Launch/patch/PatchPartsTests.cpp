// The pipeline's parts on their own: the bundle stream, the built-in file query, the resource root
// address, the device's number text, the network check, the metadata state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "Launch/PackAssetsHelper.h"
#include "Launch/Patch/BundleStream.h"
#include "Launch/Patch/FsmPatchDone.h"
#include "Launch/Patch/FsmPatchHotfixCode.h"
#include "Launch/Patch/FsmPatchInit.h"
#include "Launch/Patch/PatchManager.h"
#include "libbase/FSM.h"
#include "libbase/Transition.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

// Checks pieces of the pipeline one at a time, mostly by direct calls and without running it
// whole. The fixture supplies temporary files, the settings record and the log lines; no test here
// publishes content, so no server starts. Platform, language and reachability are process-wide, so
// the checks that depend on them set them right before the call. The last test builds a small
// state machine by hand instead of using the manager's.
class PatchParts : public PatchFixture {};

TEST_F(PatchParts, BundleStreamUnscramblesOnlyTheBytesItRead) {
    std::string plain = "0123456789abcdefghij";  // 20 bytes
    std::string scrambled = plain;
    // XOR with the same key undoes itself, so the stream's output can be compared directly with
    // plain.
    for (auto& c : scrambled) c = static_cast<char>(c ^ BundleStream::KEY);
    AssetTest::WriteFile(tmp / "bundle", scrambled);
    BundleStream stream((tmp / "bundle").string(), Assets::FileMode::Open);
    std::array<uint8_t, 16> buffer;
    // The marker 0xEE does not occur in the plain text, so a byte that still holds it was not
    // written.
    buffer.fill(0xEE);
    // Offset 2 and count 12 fill bytes 2 to 13 with "0123456789ab" and leave the stream at
    // position 12.
    EXPECT_EQ(stream.Read(buffer, 2, 12), 12);
    EXPECT_EQ(std::string(buffer.begin() + 2, buffer.begin() + 14), plain.substr(0, 12));
    EXPECT_EQ(buffer[0], 0xEE) << "bytes before the offset belong to the caller";
    EXPECT_EQ(buffer[15], 0xEE) << "bytes past the read belong to the caller";
    // The last, short slice.
    buffer.fill(0xEE);
    // 16 bytes are asked for but only 20 - 12 = 8 remain, so the result is 8 and the rest of the
    // buffer keeps the marker.
    EXPECT_EQ(stream.Read(buffer, 0, 16), 8);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 8), plain.substr(12));
    EXPECT_EQ(buffer[8], 0xEE);
}

// A whole file read in one call, as the asset layer reads a code module, and reads of every
// length and alignment around the eight-byte steps of the unscrambling.
TEST_F(PatchParts, BundleStreamUnscramblesReadsOfAnyLengthAndAlignment) {
    std::string plain(20000, '\0');
    // i * 13 alone repeats every 256 bytes; adding i / 256 shifts each block, so data from a wrong
    // block shows. Index 0 holds 0 and index 256 holds 1.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 13 + i / 256);
    std::string scrambled = plain;
    for (auto& c : scrambled) c = static_cast<char>(c ^ BundleStream::KEY);
    AssetTest::WriteFile(tmp / "bundle", scrambled);
    struct Case {
        int64_t position;
        int offset, count;
    };
    std::vector<Case> cases = {{0, 0, 20000}, {3, 5, 19000}, {19990, 1, 10}};
    // Counts 0 to 17 cover an empty read, parts of a step, one and two whole steps and one byte
    // more. Over offsets 0 to 7 the position offset * 3 takes each remainder modulo 8: 0, 3, 6, 1,
    // 4, 7, 2, 5.
    for (int count = 0; count <= 17; ++count)
        for (int offset = 0; offset < 8; ++offset) cases.push_back({offset * 3, offset, count});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.offset) + "/" +
                     std::to_string(c.count));
        BundleStream stream((tmp / "bundle").string(), Assets::FileMode::Open);
        stream.Seek(c.position, Assets::SeekOrigin::Begin);
        // Nine spare bytes are more than one eight-byte step, so a step written too far lands on
        // markers inside the buffer. With offset 5 and count 17 the buffer has 31 bytes, of which
        // 5 to 21 may change.
        std::vector<uint8_t> buffer(static_cast<size_t>(c.offset + c.count) + 9, 0xEE);
        ASSERT_EQ(stream.Read(buffer, c.offset, c.count), c.count);
        EXPECT_EQ(std::string(buffer.begin() + c.offset, buffer.begin() + c.offset + c.count),
                  plain.substr(static_cast<size_t>(c.position), static_cast<size_t>(c.count)));
        for (int i = 0; i < c.offset; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0xEE);
        for (size_t i = static_cast<size_t>(c.offset + c.count); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xEE);
    }
}

TEST_F(PatchParts, BuiltInFileAnswersAreCachedAndNeverLeaveTheFolder) {
    fs::create_directories(pack.streaming / "BuiltinPackages");
    AssetTest::WriteFile(pack.streaming / "BuiltinPackages/a.bin", "x");
    EXPECT_TRUE(PackAssetsHelper::FileExists("BuiltinPackages/a.bin"));
    fs::remove(pack.streaming / "BuiltinPackages/a.bin");
    EXPECT_TRUE(PackAssetsHelper::FileExists("BuiltinPackages/a.bin")) << "asked once per path";
    AssetTest::WriteFile(tmp / "outside.bin", "x");
    EXPECT_FALSE(PackAssetsHelper::FileExists("../outside.bin"));
    // This file exists, so the false answer comes from refusing an absolute path and not from a
    // missing file.
    EXPECT_FALSE(PackAssetsHelper::FileExists((tmp / "outside.bin").string()));
    EXPECT_FALSE(PackAssetsHelper::FileExists(""));
}

TEST_F(PatchParts, ResourceRootByPlatformAndBuild) {
    WriteSettings({{"isDebug", false},
                   {"HotFixReleaseURL", "https://cdn.example/r"},
                   {"HotFixDebugURL", "https://dev.example/d"},
                   {"VersionCode", 100}});
    struct Case {
        Engine::AppPlatform platform;
        const char* folder;
    };
    // Desktop and Windows share one folder. The version code closes the address, so each build
    // number has its own root.
    for (auto c : {Case{Engine::AppPlatform::Android, "/android/"}, Case{Engine::AppPlatform::IOS, "/ios/"},
                   Case{Engine::AppPlatform::WebPlayer, "/webgl/"},
                   Case{Engine::AppPlatform::Desktop, "/pc/"}, Case{Engine::AppPlatform::Windows, "/pc/"}}) {
        Engine::Application::setPlatform(c.platform);
        EXPECT_EQ(FsmPatchInit::GetHostServerURL(), std::string("https://cdn.example/r") + c.folder + "100");
    }
    // Merged over the settings above, so the debug address written there now takes the place of
    // the release one.
    WriteSettings({{"isDebug", true}});
    Engine::Application::setPlatform(Engine::AppPlatform::IOS);
    EXPECT_EQ(FsmPatchInit::GetHostServerURL(), "https://dev.example/d/ios/100");
}

TEST_F(PatchParts, NumbersAsTheDeviceWritesThem) {
    Engine::Application::setSystemLanguage(Engine::SystemLanguage::English);
    // "#00.0" pads the whole part to two digits but does not cut longer numbers, as 123 shows
    // below; the decimal sign follows the system language.
    EXPECT_EQ(PatchManager::DeviceNumber(5, "#00.0"), "05.0");
    EXPECT_EQ(PatchManager::DeviceNumber(0, "#00.0"), "00.0");
    EXPECT_EQ(PatchManager::DeviceNumber(1.5f, "0.0"), "1.5");
    Engine::Application::setSystemLanguage(Engine::SystemLanguage::French);
    EXPECT_EQ(PatchManager::DeviceNumber(1.5f, "0.0"), "1,5");
    EXPECT_EQ(PatchManager::DeviceNumber(123, "#00.0"), "123,0");
}

TEST_F(PatchParts, NetworkCheckSaysWhichNetwork) {
    struct Case {
        Engine::Reachability reach;
        bool online;
        const char* line;
    };
    for (auto c : {Case{Engine::Reachability::None, false, "当前没有联网，请您先联网后再进行操作！"},
                   Case{Engine::Reachability::Carrier, true, "当前使用的是：移动网络！"},
                   Case{Engine::Reachability::LocalArea, true, "当前使用的是：WiFi！"}}) {
        Engine::Application::setReachability(c.reach);
        EXPECT_EQ(PatchManager::CheckInternetState(), c.online);
        // Lines pile up over the three cases, so the last one is the answer to the latest call.
        auto lines = LogLines(Engine::LogType::Log);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    }
}

TEST_F(PatchParts, MetadataStateWithoutCodeHotUpdateStays) {
    WriteSettings({{"UseCodeHotfix", false}});
    auto* go = Engine::SceneObject::Create("Machine");
    auto* machine = go->AddComponent<Qor::NewFsm::FSM>();
    auto metadata = std::make_shared<FsmPatchHotfixCode>(true, nullptr);
    auto next = std::make_shared<FsmPatchDone>(false, nullptr);
    machine->AddTransition(std::make_shared<Qor::NewFsm::Transition>(metadata, next));
    // No frame is stepped before the checks, so StartFSM itself has to enter the state, and the
    // transition to next must not have been taken by then.
    machine->StartFSM();
    EXPECT_TRUE(machine->IsState<FsmPatchHotfixCode>());
    auto lines = LogLines(Engine::LogType::Log);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PatchManager:FsmPatchHotfixCode.OnEnter"), 1);
}

}  // namespace
}  // namespace PatchTest
