#include "Launch/SDK/SDKBaseManager.h"

#include <utility>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/SDK/BITypeID.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/TimeManager.h"
#include "libbase/DebugUtils.h"
#include "libbase/ObjectValue.h"
#include "libresdk/FirebaseHelper.h"
#include "libresdk/PierSDKHelper/PierSDKHelper.h"
#include "libresdk/SDKInitParams.h"
#include "platform/engine/Application.h"
#include "platform/engine/Trace.h"

using Qor::SDK::ObjectMap;
using Qor::Utils::DebugUtils;

namespace Vantor2::Launch::SDK {
namespace {

SDKBaseManager::HelperFactory& Factory() {
    static SDKBaseManager::HelperFactory factory;
    return factory;
}

constexpr const char* kGameAppCalls = "Vantor2.HotFix.GameAppCalls";

// True while a bug-log event is being built or sent: an error logged then (by the helper, the SDK
// or the data it reads) would report itself again without end, so it is reported once, by the
// event already on its way.
bool sReportingBugLog = false;

class BugLogScope {
  public:
    explicit BugLogScope(bool active) : active_(active && !sReportingBugLog) {
        if (active_) sReportingBugLog = true;
    }
    ~BugLogScope() {
        if (active_) sReportingBugLog = false;
    }
    BugLogScope(const BugLogScope&) = delete;
    BugLogScope& operator=(const BugLogScope&) = delete;

  private:
    bool active_;
};

}  // namespace

void SDKBaseManager::SetHelperFactory(HelperFactory factory) {
    Factory() = std::move(factory);
}

void SDKBaseManager::OnCreate() {
    creating_ = true;
    MonoSingleton<SDKBaseManager>::OnCreate();
    creating_ = false;
}

void SDKBaseManager::OnDestroy() {
    lifetime_.End();
    MonoSingleton<SDKBaseManager>::OnDestroy();
}

void SDKBaseManager::Init() {
    // The singleton's creation hook reaches this override too; the services start only when the
    // launch sequence says so.
    if (creating_) return;

    mHelper = Factory() ? Factory()() : std::make_shared<Qor::SDK::PierSDKHelper::PierSDKHelper>();
    mFacebookInter = std::dynamic_pointer_cast<Qor::SDK::IFacebookFunc>(mHelper);
    mRemoteDataLoaderSaver = std::dynamic_pointer_cast<Qor::SDK::IRemoteDataLoaderSaver>(mHelper);

    auto params = std::make_shared<Qor::SDK::SDKInitParams>();
    params->product_id = PRODUCT_ID;
    params->thinking_data_appid = THINKING_DATA_APPID;
    if (mHelper) mHelper->Init(params, lifetime_.guard().Wrap([this](bool ok) { _onInitFinished(ok); }));

    Engine::Log::setEnabled(true);
    FlushCache();

    Qor::SDK::FirebaseHelper::FirebaseHelper::Instance()->Init(
        lifetime_.guard().Wrap([this](bool success) { OnFirebaseInitEnd(success); }));
    if (mFacebookInter) mFacebookInter->Init();
}

void SDKBaseManager::_onInitFinished(bool initOK) {
    if (!initOK) DebugUtils::Log("SDKManager: PierSDKInit failed!");
    FlushCache();
    if (mHelper)
        Qor::SDK::FirebaseHelper::FirebaseHelper::Instance()->SetDistinctID(mHelper->GetDistinctId());
    HotFixHandler::AddHotfixCall([] { HotDllHelper::CallDllFunc(kGameAppCalls, "SDK_OnSDKInitEnd"); });
}

void SDKBaseManager::OnFirebaseInitEnd(bool) {
    HotFixHandler::AddHotfixCall([] { HotDllHelper::CallDllFunc(kGameAppCalls, "SDK_OnFirebaseInitEnd"); });
}

void SDKBaseManager::FlushCache() {
    if (!mActionCache) return;
    // The cache is gone before the first event leaves: an event that sending one of them adds (the
    // bug log of an error logged meanwhile) is sent at once, not held for this same flush to send.
    std::vector<std::shared_ptr<SDKAction>> cache = std::move(*mActionCache);
    mActionCache.reset();
    // An event that throws stays held with those after it; the ones sent before it are not held
    // again, so a later flush never sends them twice.
    std::size_t sent = 0;
    try {
        for (; sent < cache.size(); ++sent) AddActionReal(*cache[sent]);
    } catch (...) {
        cache.erase(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(sent));
        mActionCache = std::move(cache);
        throw;
    }
}

void SDKBaseManager::Enrich(SDKAction& action) const {
    if (auto* local = LaunchLocalDataMgr::Instance()->GetData()) {
        action.level = local->level;
        action.res_version = local->ResVersion;
    }
    action.version = Engine::Application::version();
    if (auto* days = TimeManager::Instance()->UserTimeLocal()) {
        action.install_days = days->mTotalDaysOfRegistration;
        action.open_days = days->mTotalDaysOfLogin;
        action.install_days_utc0 = static_cast<std::int32_t>(days->mTotalDaysOfRegistrationUTC);
        action.open_days_utc0 = static_cast<std::int32_t>(days->mTotalDaysOfLoginUTC);
    }
    if (!action.RFM) {
        action.RFM = RFM;
        action.GIE = GIE;
    }
}

void SDKBaseManager::AddAction(std::shared_ptr<SDKAction> action) {
    if (!action) return;
    Enrich(*action);
    if (mActionCache) {
        if (mActionCache->size() < MAX_CACHE_ACTION_COUNT) mActionCache->push_back(std::move(action));
        return;
    }
    AddActionReal(*action);
}

void SDKBaseManager::AddActionReal(SDKAction& action) {
    if (!mHelper) return;
    ObjectMap data = action.GetActionData();
    if (Engine::Trace::isOpen())
        Engine::Trace::Write("bi", {{"id", action.id},
                                    {"data", Qor::SDK::ObjectValue::MapToJson(data)},
                                    {"sendLv", action.flag_send_lv}});
    {
        BugLogScope scope(action.id == Engine::EnumValueName(BITypeID::RE_bug_log));
        mHelper->AddAction(action.id, data, action.flag_send_lv);
    }
    if (DebugUtils::LogLevel == DebugUtils::DebugLogLevel::Debug)
        DebugUtils::Log("[SDKManager.AddAction]>>>[ID]:{0}=>{1}", action.id, action.Dump());
}

void SDKBaseManager::AddAction(const std::string& actionId, const ObjectMap& data, std::int32_t sendLv) {
    if (mHelper) mHelper->AddAction(actionId, data, sendLv);
}

void SDKBaseManager::AddFacebookAction(const std::string& actionId, ObjectMap& datas) {
    if (mFacebookInter) mFacebookInter->AddAction(actionId, datas, 0);
}

void SDKBaseManager::SetUserStratificationInfo(std::optional<std::string> rfm,
                                               std::optional<std::string> gie) {
    RFM = std::move(rfm);
    GIE = std::move(gie);
}

bool SDKBaseManager::ReportUserProfile(const std::optional<ObjectMap>& datas) {
    if (!datas || !mHelper) return false;
    if (DebugUtils::LogLevel >= DebugUtils::DebugLogLevel::Info) {
        std::string text;
        try {
            text = Qor::SDK::ObjectValue::MapToJson(*datas).dump();
        } catch (...) {
            // The profile is reported whether or not its log line could be written.
        }
        DebugUtils::Log("ReportUserProfile:{0}", text);
    }
    return mHelper->ReportUserProfile(datas, false);
}

void SDKBaseManager::RestartApp() {
    if (mHelper) mHelper->RestartApp();
}

void SDKBaseManager::LumoLogHandlerCallback(const std::string& condition, const std::string& stackTrace,
                                            Engine::LogType type) {
    if (type != Engine::LogType::Error && type != Engine::LogType::Assert &&
        type != Engine::LogType::Exception)
        return;
    if (sReportingBugLog) return;
    BugLogScope scope(true);
    std::string text =
        Qor::Utils::DebugFormat::Format("ErrConditon:\n {0}\n Stack:\n{1}", {condition, stackTrace});
    SendBaseAct::ActBugLog(-9999, "LumoErr", text, 2);
}

}  // namespace Vantor2::Launch::SDK
