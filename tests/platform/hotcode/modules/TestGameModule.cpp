// A game code module for the runtime tests: one type per situation the look-ups must tell apart.
#include <stdexcept>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/hotcode/ModuleTableBuilder.h"

namespace Game {

struct BoomError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GameApp {
    static void Start() { Engine::Log::Info("GameApp.Start ran"); }
    // Appends the number of arguments it got, as text, so the caller sees the array changed.
    static void Echo(HotCode::ObjectArray& args) {
        args.emplace_back(std::string("seen ") + std::to_string(args.size()));
    }
};

struct InstanceApp {
    void Start() { Engine::Log::Info("InstanceApp.Start ran"); }
};

struct Twice {
    static void Start() { Engine::Log::Info("Twice.Start ran"); }
    static void Start(HotCode::ObjectArray&) { Engine::Log::Info("Twice.Start(args) ran"); }
};

struct Thrower {
    static void Start() { throw BoomError("boom"); }
    static void NotStd() { throw 42; }
};

struct Shapes {
    static int ReturnsInt() { return 1; }
    static void TakesInt(int) {}
};

}  // namespace Game

QOR_CLASS_NAME(Game::BoomError, "BoomError", "Game.BoomError")

HOTCODE_MODULE_BEGIN("TestGame")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &Game::GameApp::Start)
HOTCODE_METHOD("Echo", &Game::GameApp::Echo)
HOTCODE_TYPE("InstanceApp")
HOTCODE_METHOD("Start", &Game::InstanceApp::Start)
HOTCODE_TYPE("Twice")
HOTCODE_METHOD("Start", static_cast<void (*)()>(&Game::Twice::Start))
HOTCODE_METHOD("Start", static_cast<void (*)(HotCode::ObjectArray&)>(&Game::Twice::Start))
HOTCODE_TYPE("Vantor2.HotFix.Thrower")
HOTCODE_METHOD("Start", &Game::Thrower::Start)
HOTCODE_METHOD("NotStd", &Game::Thrower::NotStd)
HOTCODE_TYPE("Shapes")
HOTCODE_METHOD("ReturnsInt", &Game::Shapes::ReturnsInt)
HOTCODE_METHOD("TakesInt", &Game::Shapes::TakesInt)
HOTCODE_MODULE_END()
