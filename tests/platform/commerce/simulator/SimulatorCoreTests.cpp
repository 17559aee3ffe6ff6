/*
 * Drives a commerce simulator on a clock the tests move by hand and checks the answers it sends
 * back. Start builds the core from a JSON config over a fresh temporary folder, a test makes its
 * requests, Run advances the simulator thread, and the answers gather in one list guarded by a
 * mutex. A result answer is text split by bars: the caller's id, a code, JSON data and a message.
 * Start has to come before the first request, since there is no core until then, and Run before
 * Sent, or the timed answers are not there yet.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/commerce/AnswerText.h"
#include "platform/commerce/SimulatorCore.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/RecordWriter.h"

namespace fs = std::filesystem;
using namespace Commerce;

namespace {

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        // mkdtemp writes the unique name over the X's in place, so it is given the string's own
        // writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "commerce-sim-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The core goes first, before its folder is deleted. Left to the members' own destruction,
        // it would also outlive the mutex and the list its callback uses, as they are declared
        // after it.
        core.reset();
        fs::remove_all(dir);
        Engine::Log::setEcho(true);
    }
    void Start(const std::string& config = "{}") {
        core = std::make_unique<SimulatorCore>(
            SimulatorConfig::Parse(config), dir,
            [this](std::string t) {
                // The lock lets the core call back from its own thread while the test reads the
                // list.
                std::lock_guard lock(mutex);
                sent.push_back(std::move(t));
            },
            true);
    }
    void Run(double seconds) {
        // The small slack absorbs rounding: ten additions of 0.05 give 0.49999999999999994, so a
        // plain comparison with 0.5 would run an eleventh step.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            core->thread().Advance(0.05);
            // Work that came due in this step finishes before time moves on, so the moment a test
            // sees an answer does not depend on thread scheduling.
            core->thread().WaitIdle();
        }
    }
    std::vector<std::string> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }
    // The fields of a result answer.
    static std::vector<std::string> Fields(const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0, bar;
        while ((bar = text.find('|', start)) != std::string::npos) {
            out.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        // The rest after the last bar is a field too, so even an empty text gives one field and
        // index 0 exists.
        out.push_back(text.substr(start));
        return out;
    }

    fs::path dir;
    std::unique_ptr<SimulatorCore> core;
    std::mutex mutex;
    std::vector<std::string> sent;
};

TEST(AnswerTextTest, NoFieldHoldsABarAndTheDataStaysTheSameJson) {
    Engine::Json data = {{"k", "a|b"}, {"list", {"x|", "|y"}}};
    std::string text = AnswerText::Result("7", 1, data, "m|n");
    auto bars = std::count(text.begin(), text.end(), '|');
    EXPECT_EQ(bars, 3);
    // The text starts with "7|1|": the first bar is at index 1, so a search from 2 finds the
    // second. The JSON lies between it and the last bar, which only works if the data's own bars
    // are written another way.
    auto second = text.find('|', 2), third = text.rfind('|');
    EXPECT_EQ(Engine::Json::parse(text.substr(second + 1, third - second - 1)), data);
    EXPECT_EQ(text.substr(third + 1), "m/n");
    EXPECT_EQ(AnswerText::AdEvent("AD_REWARD_3", "OnAdShowed"), "AD_REWARD_3|OnAdShowed");
}

TEST(SimulatorConfigTest, DefaultsLetAGameRunAndWrongKindsAreRefused) {
    SimulatorConfig c = SimulatorConfig::Parse("{}");
    EXPECT_EQ(c.products.size(), 2u);
    EXPECT_TRUE(c.isDebug);
    EXPECT_EQ(c.Unit("anything").fillRate, 1.0);
    // An empty list and a rate of 0 are values in their own right: neither may fall back to the
    // default of two products or a fill rate of 1.
    SimulatorConfig d = SimulatorConfig::Parse(R"({"products":[],"adUnits":{"u":{"fillRate":0}}})");
    EXPECT_TRUE(d.products.empty());
    EXPECT_EQ(d.Unit("u").fillRate, 0.0);
    EXPECT_EQ(d.Unit("u").loadSeconds, 0.5) << "members left out keep their defaults";
    // A string where a number belongs, an array at the top and JSON cut short all surface as the
    // same exception type.
    EXPECT_THROW(SimulatorConfig::Parse(R"({"userId":"x"})"), Engine::RecordError);
    EXPECT_THROW(SimulatorConfig::Parse("[1]"), Engine::RecordError);
    EXPECT_THROW(SimulatorConfig::Parse("{"), Engine::RecordError);
}

TEST_F(SimulatorTest, AnswersComeFromTheSimulatorThreadAtTheirTime) {
    Start(R"({"answerSeconds":0.2})");
    core->InitSdk("1");
    core->GetExperimentData("e", 0, "{}", "{}", "2");
    core->InitSdk("-1");
    Run(0.1);
    EXPECT_TRUE(Sent().empty());
    Run(0.1);
    auto s = Sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(Fields(s[0])[0], "1");
    EXPECT_EQ(Fields(s[1])[0], "2");
    EXPECT_EQ(Fields(s[2])[0], "-1") << "a request without a callback is answered under -1, as a device does";
}

// Every time the simulator stamps (the start-up answer's current time, the install time of a new
// device, an order's id and purchase time) is the device clock's, which tests and hosts set.
TEST_F(SimulatorTest, ItsTimesComeFromTheDeviceClock) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1234567890123));
    Engine::DeviceClock::SetSource([when] { return when; });
    // The clock source outlives the test body, so a destructor puts it back even when an ASSERT
    // returns early.
    struct Reset {
        ~Reset() { Engine::DeviceClock::SetSource(nullptr); }
    } reset;
    Start(R"({"answerSeconds":0})");
    core->InitSdk("1");
    std::string order = core->LaunchBilling("coins_100", 0, "2");
    core->GetAppAttribution(false, "3");
    Run(5);
    auto s = Sent();
    ASSERT_FALSE(s.empty());
    auto init = Engine::Json::parse(Fields(s[0])[2]);
    EXPECT_EQ(init.at("currentTime"), 1234567890123);
    EXPECT_EQ(order.rfind("SIM.1234567890123.", 0), 0u) << order;
    bool delivered = false, attributed = false;
    for (const auto& answer : s) {
        auto f = Fields(answer);
        // Only an answer with code 1 carries the purchase looked for here; the flags below make
        // the test fail if no such answer came at all.
        if (f[0] == "2" && f[1] == "1") {
            EXPECT_EQ(Engine::Json::parse(f[2]).at("purchaseTime"), 1234567890123) << answer;
            delivered = true;
        }
        if (f[0] == "3") {
            // 1234567890123 ms becomes 1234567890 s, the remainder cut off, and is sent as a
            // string.
            EXPECT_EQ(Engine::Json::parse(f[2]).at("installTime"), "1234567890") << "in seconds";
            attributed = true;
        }
    }
    EXPECT_TRUE(delivered) << "the purchase answered with its order";
    EXPECT_TRUE(attributed);
}

TEST_F(SimulatorTest, AUnitThatNeverFillsRetriesAndCannotShow) {
    Start(R"({"adUnits":{"dry":{"fillRate":0,"retrySeconds":1}}})");
    core->PreLoadAd({"dry"}, {}, {});
    Run(3);
    EXPECT_FALSE(core->AdIsReady(32, "dry"));
    EXPECT_EQ(core->GetLoadMaxAdEcpm(32, "dry"), 0);
    core->PlayAd(32, "dry", "s", "AD_REWARD_1");
    Run(0.1);
    // The exact list also shows that the failed loads during those three seconds sent nothing.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AD_REWARD_1|OnAdShowFailed"}));
}

TEST_F(SimulatorTest, AnInterstitialDoesNotRewardAndItsReloadIsTold) {
    Start(R"({"adUnits":{"iv":{"showSeconds":0.5,"fillRate":1}}})");
    core->PreLoadAd({}, {"iv"}, {});
    // The unit leaves out loadSeconds, so the default of 0.5 applies and this is just enough time
    // for the first load.
    Run(0.5);
    ASSERT_TRUE(core->AdIsReady(4, "iv"));
    core->PlayAd(4, "iv", "s", "AD_INTERSTITIAL_1");
    // Covers the 0.5 s show and the 0.5 s reload after it. The first load sent no message, while
    // the reload is told under the id given to PlayAd.
    Run(1.5);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"AD_INTERSTITIAL_1|OnAdShowed", "AD_INTERSTITIAL_1|OnAdClosed",
                                        "AD_INTERSTITIAL_1|OnAdLoaded"}));
}

TEST_F(SimulatorTest, CanceledAndFailedPurchasesAnswerOnceWithAFailure) {
    Start(R"({"products":[{"productId":"c","outcome":"canceled"},{"productId":"f","outcome":"failed"},
                          {"productId":"b","outcome":"billed"}]})");
    EXPECT_FALSE(core->LaunchBilling("c", 0, "1").empty());
    EXPECT_FALSE(core->LaunchBilling("f", 0, "2").empty());
    EXPECT_FALSE(core->LaunchBilling("b", 0, "3").empty());
    Run(1.5);
    // Grouped by id because answers of the three purchases may interleave; the order within one id
    // is kept.
    std::map<std::string, std::vector<std::pair<std::string, int>>> byId;
    for (auto& t : Sent()) {
        auto f = Fields(t);
        byId[f[0]].push_back({f[1], Engine::Json::parse(f[2]).at("purchaseState").get<int>()});
    }
    using V = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(byId["1"], (V{{"0", 1}}));
    EXPECT_EQ(byId["2"], (V{{"0", 4}}));
    EXPECT_EQ(byId["3"], (V{{"1", 0}, {"1", 5}}));
}

TEST_F(SimulatorTest, ConfiguredOrdersAreKnownFromTheFirstStart) {
    Start(R"({"orders":[{"productID":"coins_100","orderId":"old-1","delivered":true},
                        {"productID":"coins_100","orderId":"old-2","delivered":false}]})");
    core->QueryHistoryPurchased(0, "1");
    core->QueryUnConfirmDeliveryOrder("2");
    core->QueryPurchases(1, "3");
    Run(0.1);
    auto s = Sent();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(Engine::Json::parse(Fields(s[0])[2]).size(), 2u);
    // Only the undelivered order is listed, and the key is productId here although the config
    // spells it productID.
    EXPECT_EQ(Engine::Json::parse(Fields(s[1])[2]),
              Engine::Json::parse(R"([{"productId":"coins_100","orderId":"old-2"}])"));
    EXPECT_EQ(Fields(s[2])[1], "0") << "no open subscription";
    EXPECT_EQ(Engine::Json::parse(Fields(s[2])[2]).at("purchaseState"), 3);
}

TEST_F(SimulatorTest, ADamagedStateFileIsKeptAsideAndTheDeviceStartsFresh) {
    // The temporary stream closes at the end of this statement, so the damaged text is on disk
    // before the core starts.
    std::ofstream(dir / "commerce-simulator-state.json") << "{not json";
    Start();
    core->InitSdk("1");
    Run(0.1);
    EXPECT_EQ(Engine::Json::parse(Fields(Sent().at(0))[2]).at("newUser"), true);
    EXPECT_TRUE(fs::exists(dir / "commerce-simulator-state.json.damaged"));
    Engine::RecordWriter::Flush();  // the fresh state's write
    EXPECT_EQ(Engine::Json::parse(std::ifstream(dir / "commerce-simulator-state.json")).at("orders").size(),
              0u);
}

TEST_F(SimulatorTest, SavesThatAreNotObjectsOrThatFailAreRefused) {
    // With saveFails off, a refusal comes from the request itself: "[1]" is valid JSON but not an
    // object.
    Start(R"({"saveFails":false})");
    core->SaveGameData("k", "[1]", "1");
    core->SaveGameData("", "{\"a\":1}", "2");
    Run(0.1);
    auto s = Sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(Fields(s[0])[1], "0");
    EXPECT_EQ(Fields(s[1])[1], "0");
}

TEST_F(SimulatorTest, ASaveIsAnsweredAfterItsWriteAndASaveTheDiskRefusesIsAFailure) {
    Start();
    core->SaveGameData("k", R"({"a":1})", "1");
    Run(0.1);
    Engine::RecordWriter::Flush();
    EXPECT_EQ(Engine::Json::parse(std::ifstream(dir / "commerce-simulator-state.json")).at("saves").at("k"),
              Engine::Json::parse(R"({"a":1})"));
    // Something in the way of the file: the write fails and the game hears so.
    fs::remove(dir / "commerce-simulator-state.json");
    // A directory now holds the file's name, and with an entry inside it a plain remove cannot
    // clear it away.
    fs::create_directories(dir / "commerce-simulator-state.json" / "in-the-way");
    core->SaveGameData("k", R"({"a":2})", "2");
    Run(0.1);
    auto s = Sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(Fields(s[0])[1], "1");
    EXPECT_EQ(Fields(s[1])[1], "0") << "the refused save is answered as a failure";
}

}  // namespace
