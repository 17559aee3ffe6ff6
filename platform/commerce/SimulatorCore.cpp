/*
 * Turns requests into texts that reach the sink later, from the simulator's thread. A typical
 * request locks mutex_, builds its data from config_ and store_ or passes the call on to ads_ or
 * billing_, and leaves a timed job with thread_; when the job runs, sink_ gets the text. The ad
 * and store parts are given a reference to the core and share its random generator, store and
 * answer helpers. Notice and Impression take no lock, because their caller already holds mutex_,
 * which is not recursive.
 */
#include "platform/commerce/SimulatorCore.h"

#include <cstdint>

#include "platform/commerce/AdSimulator.h"
#include "platform/commerce/AnswerText.h"
#include "platform/commerce/StoreSimulator.h"
#include "platform/engine/Application.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"

namespace Commerce {
namespace {

std::string InstallTimeText(long long millis) {
    // Whole seconds as text, the fraction cut off: 1700000000999 gives "1700000000".
    return std::to_string(millis / 1000);
}

// FNV-1a: the same text gives the same number in every build, so groups survive an update.
std::uint64_t StableHash(const std::string& s) {
    // The product wraps modulo 2^64, which is well defined for unsigned numbers, and reading bytes
    // as unsigned char gives the same result whether char is signed or not. Changing a constant
    // here would move players to other experiment groups.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace

// Members are initialized in the order the class declares them, so config_ is filled before
// random_ takes its seed. The ad and store parts get *this while thread_ is still null, so their
// constructors must not schedule work.
SimulatorCore::SimulatorCore(SimulatorConfig config, std::filesystem::path dataFolder, Sink sink,
                             bool manualTime)
    : config_(std::move(config)),
      sink_(std::move(sink)),
      store_(std::make_unique<SimulatorStore>(dataFolder / "commerce-simulator-state.json")),
      random_(config_.seed),
      ads_(std::make_unique<AdSimulator>(*this)),
      billing_(std::make_unique<StoreSimulator>(*this)),
      thread_(std::make_unique<SimulatorThread>(manualTime)) {}

SimulatorCore::~SimulatorCore() {
    // Pending jobs capture this, so the thread has to stop while the sink, the store and both
    // parts still exist. Resetting it here keeps that true even if the members are reordered.
    thread_.reset();
}

void SimulatorCore::Answer(double delay, std::string text) {
    // The job takes no lock, so mutex_ is not held by it while the sink runs. The lambda is
    // mutable so that the text can be moved on to the sink instead of copied.
    thread_->After(delay, [this, text = std::move(text)]() mutable { sink_(std::move(text)); });
}

void SimulatorCore::AnswerResult(double delay, const std::string& callId, int code, const Engine::Json& data,
                                 const std::string& msg) {
    // The text is built now, not when the delay ends, so it shows the state at the time of the
    // request.
    Answer(delay, AnswerText::Result(callId, code, data, msg));
}

void SimulatorCore::Notice(std::string text) {
    notices_.push_back(std::move(text));
}

void SimulatorCore::Impression(const std::string& adUnit, const char* adTypeName) {
    // Listeners are not used up by an answer: each impression answers every registered call id
    // again, and an id registered twice is answered twice. Without listeners no data is built.
    if (impressionListeners_.empty()) return;
    const AdUnitConfig& unit = config_.Unit(adUnit);
    Engine::Json data = {{"adPlacementId", adUnit},
                         {"adPrecision", "estimated"},
                         {"adRevenue", unit.revenue},
                         {"adSourceId", "desktop-simulator"},
                         {"adSourceName", "DesktopSimulator"},
                         {"adTypeName", adTypeName},
                         {"countryCode", config_.countryCode},
                         {"userId", std::to_string(config_.userId)}};
    // Called from the simulator thread while an ad shows: the answer goes out now, after the event.
    for (auto& id : impressionListeners_) AnswerResult(0, id, AnswerText::kSuccess, data);
}

// ---- start-up, identity, configuration

void SimulatorCore::InitSdk(const std::string& callId) {
    std::lock_guard lock(mutex_);
    // currentTime is read at the request, so it is older than the answer by at least
    // answerSeconds. userId goes out as a number here, but as a string in impressions.
    Engine::Json data = {{"countryCode", config_.countryCode},
                         {"currentTime", Engine::DeviceClock::UnixMillis()},
                         {"newUser", store_->firstStart()},
                         {"userId", config_.userId}};
    AnswerResult(config_.answerSeconds, callId, AnswerText::kSuccess, data);
}

void SimulatorCore::GetAppAttribution(bool originalData, const std::string& callId) {
    std::lock_guard lock(mutex_);
    const auto& a = config_.attribution;
    Engine::Json data = {{"adGroup", a.adGroup},
                         {"campaign", a.campaign},
                         {"channelFrom", a.channelFrom},
                         {"firstLaunch", store_->firstStart()},
                         {"installTime", InstallTimeText(store_->installTime())},
                         {"mediaSource", a.mediaSource},
                         {"organic", a.organic}};
    // The extra member repeats only the media source and campaign, under the snake_case name
    // media_source for the first.
    if (originalData) data["original"] = {{"media_source", a.mediaSource}, {"campaign", a.campaign}};
    AnswerResult(config_.answerSeconds, callId, AnswerText::kSuccess, data);
}

bool SimulatorCore::IsTestServer() const {
    // No lock is needed in these getters: no method of the core changes config_ after
    // construction. A setter added later would have to bring locking to them.
    return config_.testServer;
}
std::string SimulatorCore::GetCustomHost() const {
    return config_.customHost;
}
std::string SimulatorCore::GetReportDeviceId() const {
    return config_.deviceId;
}
std::string SimulatorCore::GetDistinctId() const {
    return config_.distinctId;
}

std::string SimulatorCore::GetSdkConfig() const {
    // Returned directly as JSON text; it does not pass through the sink.
    Engine::Json c = {{"isDebug", config_.isDebug},
                      {"userId", config_.userId},
                      {"deviceId", config_.deviceId},
                      {"distinctId", config_.distinctId}};
    return c.dump();
}

void SimulatorCore::RestartApp() {
    {
        // The inner block releases mutex_ before RequestRestart runs, so anything that reacts to
        // the restart by calling the core does not deadlock on it.
        std::lock_guard lock(mutex_);
        Notice("restartApp");
    }
    // As a device would, the application is to start again; the host carries that out.
    Engine::Application::RequestRestart();
}

void SimulatorCore::ShowMediationDebugger() {
    std::lock_guard lock(mutex_);
    Notice("showMediationDebugger");
}

void SimulatorCore::OnApplicationPause(bool paused) {
    std::lock_guard lock(mutex_);
    // Only recorded: nothing here stops the thread's clock, so timed answers are not held back by
    // a pause.
    Notice(paused ? "pause" : "resume");
}

void SimulatorCore::RequestIdfa(const std::string& callId) {
    std::lock_guard lock(mutex_);
    AnswerResult(config_.answerSeconds, callId, AnswerText::kSuccess,
                 {{"idfa", "00000000-0000-0000-0000-000000000000"}, {"status", 0}});
}

// ---- analytics

void SimulatorCore::Report(const std::string& kind, const std::string& name, const std::string& json) {
    std::lock_guard lock(mutex_);
    // The JSON is kept as the caller sent it, neither parsed nor checked. The list is not trimmed,
    // so it grows for as long as the core lives.
    reported_.push_back({kind, name, json});
}

std::vector<ReportedItem> SimulatorCore::Reported() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so a caller can go through it while further reports arrive.
    return reported_;
}

std::vector<std::string> SimulatorCore::Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

// ---- ads: the ad part holds the units

void SimulatorCore::PreLoadAd(const std::vector<std::string>& rewardUnits,
                              const std::vector<std::string>& interstitialUnits,
                              const std::vector<std::string>& nativeUnits) {
    std::lock_guard lock(mutex_);
    // The three lists are treated alike and the ad kind is not passed on; a unit named in two
    // lists gets two Load calls.
    for (auto* list : {&rewardUnits, &interstitialUnits, &nativeUnits})
        for (auto& unit : *list) ads_->Load(unit);
}

bool SimulatorCore::AdIsReady(int, const std::string& adUnit) {
    std::lock_guard lock(mutex_);
    // The ad type is ignored: readiness belongs to the unit id alone.
    return ads_->IsReady(adUnit);
}

void SimulatorCore::PlayAd(int adType, const std::string& adUnit, const std::string& sceneName,
                           const std::string& adKey) {
    std::lock_guard lock(mutex_);
    ads_->Play(adType, adUnit, sceneName, adKey);
}

void SimulatorCore::ConfigBannerView(float posY) {
    std::lock_guard lock(mutex_);
    ads_->ConfigBanner(posY);
}

void SimulatorCore::SetBannerVisibility(bool active) {
    std::lock_guard lock(mutex_);
    ads_->BannerVisible(active);
}

void SimulatorCore::RemoveBanner() {
    std::lock_guard lock(mutex_);
    ads_->RemoveBanner();
}

void SimulatorCore::ConfigNativeView(const std::string& adUnit, float posY, int height, bool needCloseIcon) {
    std::lock_guard lock(mutex_);
    ads_->ConfigNative(adUnit, posY, height, needCloseIcon);
}

void SimulatorCore::RemoveNative(const std::string& adUnit) {
    std::lock_guard lock(mutex_);
    ads_->RemoveNative(adUnit);
}

double SimulatorCore::GetLoadMaxAdEcpm(int, const std::string& adUnit) {
    std::lock_guard lock(mutex_);
    // A unit that is not ready is worth 0; a ready one gives its configured value, 12.5 unless set
    // otherwise.
    return ads_->IsReady(adUnit) ? config_.Unit(adUnit).ecpm : 0.0;
}

void SimulatorCore::AddImpressionDataListener(const std::string& callId) {
    std::lock_guard lock(mutex_);
    // Registering sends no answer by itself; the id is kept for later impressions, and nothing
    // here removes it.
    impressionListeners_.push_back(callId);
}

// ---- store: the store part holds the orders

void SimulatorCore::InitBilling() {
    std::lock_guard lock(mutex_);
    billing_->Init();
}

void SimulatorCore::QueryBillingProductList(const std::vector<std::string>& productIds,
                                            const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->Products(productIds, callId);
}

std::string SimulatorCore::LaunchBilling(const std::string& productId, int type, const std::string& callId) {
    std::lock_guard lock(mutex_);
    // The order id comes back from the call itself, while callId is handed to the store part for
    // what follows.
    return billing_->Launch(productId, type, callId);
}

void SimulatorCore::QueryPurchases(int type, const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->OpenPurchases(type, callId);
}

void SimulatorCore::VerifyPurchase(const std::string& productId, const std::string& transactionId,
                                   const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->Verify(productId, transactionId, callId);
}

void SimulatorCore::QueryHistoryPurchased(int type, const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->History(type, callId);
}

void SimulatorCore::QueryUnConfirmDeliveryOrder(const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->Unconfirmed(callId);
}

void SimulatorCore::ConfirmDeliveryOrder(const std::string& orderId) {
    std::lock_guard lock(mutex_);
    // Takes no call id, so the caller gets no answer to match with this request.
    billing_->Confirm(orderId);
}

void SimulatorCore::RestorePurchase(const std::string& callId) {
    std::lock_guard lock(mutex_);
    billing_->Restore(callId);
}

// ---- remote saves and experiments

void SimulatorCore::GetGameData(const std::string& key, const std::string& callId) {
    std::lock_guard lock(mutex_);
    auto save = store_->Save(key);
    // A key with no save still answers success, with an empty object, so a new player is not
    // mistaken for a failed request.
    AnswerResult(config_.answerSeconds, callId, AnswerText::kSuccess, save ? *save : Engine::Json::object());
}

void SimulatorCore::SaveGameData(const std::string& key, const std::string& dataJson,
                                 const std::string& callId) {
    std::lock_guard lock(mutex_);
    // With exceptions switched off, malformed text gives a discarded value. That is not an object,
    // so the check below refuses it along with arrays, numbers and null.
    Engine::Json data = Engine::Json::parse(dataJson, nullptr, false);
    if (key.empty() || !data.is_object()) {
        AnswerResult(config_.answerSeconds, callId, AnswerText::kFailure, Engine::Json::object(),
                     "invalid save");
        return;
    }
    // Checked after validation, so bad input still answers "invalid save", and before PutSave, so
    // a simulated failure leaves the stored save as it was.
    if (config_.saveFails) {
        AnswerResult(config_.answerSeconds, callId, AnswerText::kFailure, Engine::Json::object(),
                     "save failed");
        return;
    }
    // The answer waits, on the simulator's thread, for the write: a save the disk refused is a failure.
    SimulatorStore::Written written = store_->PutSave(key, data);
    // The job owns copies of the call id and data, since the request has returned by the time it
    // runs. It does not take mutex_, so waiting for the disk does not block other requests.
    thread_->After(config_.answerSeconds, [this, written, callId, data] {
        // get() waits until the write is done; a result that tests false means there was no error.
        bool saved = !written.get();
        // Goes straight to the sink because the delay has already passed and the outcome is known
        // only now. A success sends the saved data back; a failure sends an empty object.
        sink_(saved
                  ? AnswerText::Result(callId, AnswerText::kSuccess, data, "")
                  : AnswerText::Result(callId, AnswerText::kFailure, Engine::Json::object(), "save failed"));
    });
}

void SimulatorCore::GetExperimentData(const std::string& experimentId, int, const std::string&,
                                      const std::string&, const std::string& callId) {
    std::lock_guard lock(mutex_);
    // What an experiment absent from the configuration answers: the code is still success, and
    // status false with group -1 tells the game that it is not running.
    Engine::Json data = {{"experimentId", experimentId},
                         {"markNum", -1},
                         {"status", false},
                         {"msg", "experiment not running"},
                         {"experimentStatus", 0},
                         {"whiteUser", false},
                         {"extra", ""}};
    auto it = config_.experiments.find(experimentId);
    if (it != config_.experiments.end()) {
        const ExperimentConfig& e = it->second;
        // A configured group of 0 or more is used as it is. With -1 and groups = 2, the hash of
        // "distinctId/experimentId" modulo 2 gives 0 or 1; including the experiment id lets one
        // player fall into different groups in different experiments. With groups at 0 or below,
        // the modulo is skipped and the group stays negative.
        int group = e.markNum;
        // The same player lands in the same group on every start.
        if (group < 0 && e.groups > 0)
            group = static_cast<int>(StableHash(config_.distinctId + "/" + experimentId) %
                                     static_cast<std::uint64_t>(e.groups));
        data["markNum"] = group;
        data["status"] = e.status;
        data["msg"] = e.msg;
        data["experimentStatus"] = e.experimentStatus;
        data["whiteUser"] = e.whiteUser;
        data["extra"] = e.extra;
    }
    AnswerResult(config_.answerSeconds, callId, AnswerText::kSuccess, data);
}

}  // namespace Commerce
