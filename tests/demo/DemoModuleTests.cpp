// The demo game's module loaded the way the launcher gets it: from a signed pack, checked against
// the manifest's digest. (DemoRunTests plays it through the launcher.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "Launch/HotDllHelper.h"
#include "libbase/DebugUtils.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Ed25519.h"
#include "platform/assets/InitializeOperation.h"
#include "platform/assets/PackBuilder.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/hotcode/CodeRuntime.h"
#include "platform/hotcode/HotCodeError.h"

namespace {

// A module file that cannot be opened gives an empty vector, which the test's first check on the
// module catches.
std::vector<std::uint8_t> ReadModuleFile() {
    std::ifstream in(DEMO_MODULE, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

TEST(DemoModule, LoadsFromASignedPackOnlyWithTheManifestDigest) {
    namespace fs = std::filesystem;
    std::string dirTemplate = (fs::temp_directory_path() / "demo-pack-XXXXXX").string();
    // mkdtemp replaces the X's inside dirTemplate itself, so the path may be copied into dir only
    // after this call.
    ASSERT_NE(::mkdtemp(dirTemplate.data()), nullptr);
    const fs::path dir = dirTemplate;
    // Runs at every exit, including an ASSERT that returns early. It is declared before the
    // package, the operation and the raw file, so those handles are released first; the folder is
    // deleted last, once the asset system and the runtime have let go of it.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            Assets::AssetSystem::Shutdown();
            Engine::Runtime::Get().Reset();
            Engine::Application::Reset();
            fs::remove_all(dir);
        }
    } cleanup{dir};

    const std::string location = "Assets/ABHotDlls/GameCode.dll.bytes";
    auto module = ReadModuleFile();
    ASSERT_FALSE(module.empty());
    fs::create_directories((dir / "assets" / location).parent_path());
    std::ofstream(dir / "assets" / location, std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    nlohmann::json description = {
        {"package", "DefaultPackage"},
        {"version", "1.0.0"},
        {"assets", "assets"},
        {"bundles", {{{"name", "hotcode"}, {"tags", {"hotfix"}}, {"assets", {"Assets/ABHotDlls/*.bytes"}}}}}};
    // The temporary stream closes at the end of the statement, so the description is complete on
    // disk before Build reads it.
    std::ofstream(dir / "pack.json") << description.dump(2);
    // A fresh pair for each run: the private half signs the pack, and the public half goes to the
    // package options below.
    auto key = Assets::Ed25519::Generate();
    Assets::PackBuilder::Options o;
    o.description = dir / "pack.json";
    o.privateKeyPem = key.privatePem;
    o.serverRoot = dir / "server";
    o.builtinRoot = dir / "streaming";
    Assets::PackBuilder::Build(o);

    Engine::Runtime::Get().Reset();
    Engine::Application::Reset();
    Engine::Application::setPersistentDataFolder((dir / "persist").string());
    // This is the folder the builder filled as builtinRoot, so the offline package finds its files
    // without a server.
    Engine::Application::setReadOnlyDataFolder((dir / "streaming").string());
    Assets::AssetSystem::Initialize();
    auto pkg = Assets::AssetSystem::CreatePackage("DefaultPackage");
    Assets::AssetSystem::SetDefaultPackage(pkg);
    auto offline = std::make_shared<Assets::OfflineModeOptions>();
    offline->publicKey = key.publicHex;
    auto init = pkg->Initialize(offline);
    // Step drives the operation on this thread while the sleep gives the helper thread time. The
    // bound of 5000 rounds of 2 ms, at least 10 seconds, turns a hang into a failed ASSERT.
    for (int i = 0; i < 5000 && !init->isDone(); i++) {  // the manifest is read on a helper thread
        Engine::Runtime::Get().Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(init->Succeeded()) << init->Error();

    auto raw = Assets::AssetSystem::ReadRawFile(location);
    const auto bytes = raw.GetRawFileData();
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), module);
    // A module this large comes in the asset layer's sealed memory file, mapped as it is.
    ASSERT_TRUE(raw.memoryFile());
    const auto& loaded = HotCode::CodeRuntime::LoadModule(raw.memoryFile(), raw.Sha256Hex());
    // Compares addresses: the lookup by name must return the very module that was loaded, not an
    // equal one.
    EXPECT_EQ(HotCode::CodeRuntime::FindModule(loaded.name()), &loaded);

    std::vector<uint8_t> changed(bytes.begin(), bytes.end());
    // Flipping one bit always changes the byte, and the size stays the same, so only the digest
    // can tell the two apart.
    changed[changed.size() / 2] ^= 0x01;
    try {
        HotCode::CodeRuntime::LoadModule(changed, raw.Sha256Hex());
        // Reached only when LoadModule returns normally; an exception of another type is not
        // caught here and fails the test by itself.
        ADD_FAILURE() << "a module whose bytes differ from the manifest's digest was loaded";
    } catch (const HotCode::HotCodeError& e) {
        EXPECT_EQ(e.kind(), HotCode::HotCodeError::Kind::ModuleRejected) << e.what();
    }
}
