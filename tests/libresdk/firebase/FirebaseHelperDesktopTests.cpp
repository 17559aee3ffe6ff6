/*
 * Runs the helper against the desktop backend with a real HTTP server on the loopback address and
 * real files in a temporary directory. The server's JSON travels through the backend's fetch to
 * the helper's typed getters, and an event travels the other way into a JSON Lines file. The
 * server must have its port before the configuration is written, and the backend must be set
 * before the helper is initialised. Replies cross threads, so the test steps the engine until they
 * arrive or a deadline passes.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libresdk/FirebaseHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/firebase/DesktopFirebaseBackend.h"
#include "platform/firebase/FirebaseClient.h"

using Qor::SDK::ObjectMap;
using Qor::SDK::FirebaseHelper::FirebaseHelper;
namespace fs = std::filesystem;

namespace {

// Keeps the outcome of each fetch in order, so a repeated callback shows up as an extra entry. The
// token callback is left empty because InitFuncs gets false for its last argument here.
struct Callbacks : Qor::SDK::FirebaseHelper::IFirebaseCallbacks {
    std::vector<bool> fetches;
    void OnRemoteFetchFinish(bool success) override { fetches.push_back(success); }
    void OnFirebaseTokenFinished(bool, const std::string&) override {}
};

TEST(FirebaseHelperDesktopTest, RemoteConfigurationFromALocalServerReachesTheGame) {
    Engine::Log::setEcho(false);
    Engine::Runtime::Get().Reset();
    std::string tmpl = (fs::temp_directory_path() / "firebase-helper-desktop-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is read from tmpl only after
    // this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::path dir = tmpl;

    httplib::Server server;
    server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"coins": "42", "banner": "spring"})", "application/json");
    });
    // Binding before the thread starts makes the port known for the configuration below.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // A destructor does the clean-up so that it also runs when an ASSERT returns early. Destroying
    // a thread that was not joined would end the process.
    struct Cleanup {
        httplib::Server& server;
        std::thread& serving;
        fs::path dir;
        ~Cleanup() {
            Engine::Runtime::Get().Reset();
            Firebase::FirebaseClient::SetBackend(nullptr);
            // listen_after_bind blocks its thread until the server is stopped, so join would hang
            // if it came first.
            server.stop();
            serving.join();
            fs::remove_all(dir);
            Engine::Log::setEcho(true);
        }
    } cleanup{server, serving, dir};

    std::ofstream(dir / "desktop.json")
        << R"({"remoteConfigUrl": "http://127.0.0.1:)" << port
        << R"(/config", "analyticsFile": "events.jsonl", "spoolPollSeconds": 3600})";
    Firebase::FirebaseClient::SetBackend(Firebase::DesktopFirebaseBackend::Create(
        Firebase::DesktopFirebaseConfig::Load((dir / "desktop.json").string())));

    auto* helper = FirebaseHelper::Instance();
    auto callbacks = std::make_shared<Callbacks>();
    std::optional<bool> inited;
    helper->Init([&](bool ok) { inited = ok; });
    // The three keys cover each origin: coins has a default of 1 that the server replaces with 42,
    // hard exists only as a default, and banner only on the server.
    helper->InitFuncs(callbacks, ObjectMap{{"coins", 1LL}, {"hard", std::string("no")}}, false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the callback as well as the new value, since neither alone shows that the other
    // has arrived. After 20 seconds the loop gives up and the expectations below report what is
    // missing.
    while ((callbacks->fetches.empty() || helper->RemoteConfigGetLong("coins") != 42) &&
           std::chrono::steady_clock::now() < deadline) {
        Engine::Runtime::Get().Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(inited, true);
    EXPECT_EQ(callbacks->fetches, (std::vector<bool>{true}));
    EXPECT_TRUE(helper->RemoteConfigFetchOK());
    EXPECT_EQ(helper->RemoteConfigGetLong("coins"), 42);
    EXPECT_EQ(helper->RemoteConfigGetString("banner"), "spring");
    EXPECT_EQ(helper->RemoteConfigGetString("hard"), "no");

    ObjectMap data{{"coins", 5LL}};
    EXPECT_TRUE(helper->AddAction("shop_open", data));
    std::ifstream in(dir / "events.jsonl");
    std::string line;
    // The file is read straight after AddAction with no further frame, so the event must already
    // have been written out. Reading the first line also shows that no other event came before it.
    ASSERT_TRUE(std::getline(in, line));
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["name"], "shop_open");
    EXPECT_EQ(j["params"], nlohmann::json::parse(R"({"coins":5,"distinct_id":"UNKNOW"})"));
}

}  // namespace
