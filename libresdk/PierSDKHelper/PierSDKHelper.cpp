/*
 * Forwards the game's service requests to the commerce SDK's agent and to the Facebook helper. A
 * typical request checks its arguments and hands over a lambda; the later answer is converted
 * through ResultPierSDK before the game's callback runs. The start-up answer sets mInitOk, without
 * which Facebook events are refused. Video and interstitial shows each keep one listener and one
 * info as members, set before the ad plays and dropped on an ending event. The Facebook login
 * callback is also a member, so a login can be repeated without the game passing it again.
 */
#include "libresdk/PierSDKHelper/PierSDKHelper.h"

#include <cctype>
#include <exception>
#include <utility>

#include "FacebookSDK/FacebookSDKHelper.h"
#include "PierCommerceOverSea/AdType.h"
#include "PierCommerceOverSea/AdViewGeometry.h"
#include "PierCommerceOverSea/AdViewRect.h"
#include "PierCommerceOverSea/DefaultAdListener.h"
#include "PierCommerceOverSea/ExperimentType.h"
#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "libbase/DebugUtils.h"
#include "libbase/ObjectValue.h"
#include "libresdk/PierSDKHelper/ExperimentData.h"
#include "libresdk/PierSDKHelper/ResultPierSDK.h"
#include "libresdk/PierSDKHelper/SDKAdImpressionData.h"
#include "libresdk/PierSDKHelper/SDKAppAttribution.h"
#include "libresdk/SDKDefine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/ui/RectTransform.h"

using Pier::AdListenerMethodName;
using Pier::AdType;
using Pier::PierSDK;
using Pier::PierSDKResult;
using Qor::Utils::DebugUtils;

namespace Qor::SDK::PierSDKHelper {
namespace {

// Data texts reach the log with their purchase tokens masked.
std::string Logged(const std::string& text) {
    return Pier::SecretMask::Mask(text);
}

std::string EventName(AdListenerMethodName m) {
    return Engine::EnumValueName(m);
}

float GameTime() {
    // Narrowing to float coarsens late readings: from 131072 on, neighbouring values are 1/64
    // apart, which is fine for the interval check in VAdShow but not for precise timing.
    return static_cast<float>(Engine::Time::time());
}

std::optional<std::string> Trimmed(const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    // The cast matters for keys with bytes above 127, such as UTF-8 text: isspace is undefined for
    // a negative char.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The kept range is [b, e). For " slot1 " b ends at 1 and e at 6, giving "slot1". A key of
    // blanks alone ends with b == e and yields an empty string, not null, so Load and Save test
    // for both.
    std::size_t b = 0, e = key->size();
    while (b < e && space((*key)[b])) ++b;
    while (e > b && space((*key)[e - 1])) --e;
    return key->substr(b, e - b);
}

// An absolute address: a scheme (a letter, then letters, digits, '+', '-', '.') and a colon, and
// for the web schemes a host after "//".
bool IsAbsoluteUri(const std::optional<std::string>& text) {
    // The first character is checked here because it must be a letter, while the loop below also
    // lets digits and signs through.
    if (!text || text->empty() || !std::isalpha(static_cast<unsigned char>((*text)[0]))) return false;
    std::size_t colon = text->find(':');
    if (colon == std::string::npos) return false;
    // A colon alone does not make a scheme: in "a/b:c" the slash before the colon rejects the text
    // as a relative path.
    for (std::size_t i = 1; i < colon; ++i) {
        char c = (*text)[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    std::string scheme = text->substr(0, colon);
    // Lower case makes "HTTPS" go through the same host check as "https".
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = text->substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (rest.rfind("//", 0) != 0) return false;
        // The search starts behind the "//" at index 2. With "///x" it stops at 2 at once, so the
        // host is empty and the address is refused. A port or user part counts as host text here
        // and is not checked further.
        std::size_t hostEnd = rest.find_first_of("/?#", 2);
        std::string host = rest.substr(2, hostEnd == std::string::npos ? std::string::npos : hostEnd - 2);
        return !host.empty() && host.find_first_of(" \t\r\n") == std::string::npos;
    }
    // Other schemes need just some text after the colon; its form is not examined.
    return !rest.empty();
}

const char* CallbackText(bool set) {
    // A std::function has no printable form, so the refusal logs of Load and Save show its
    // presence as a word and its absence as empty text.
    return set ? "callback" : "";
}

// The typed answer of an attribution or impression request: logged, converted, then the callback
// gets the data of a successful answer and null otherwise.
template <class T>
void HandleTyped(const PierSDKResult& raw, const char* logText, const char* errorText,
                 const std::function<void(std::shared_ptr<T>)>& callback) {
    DebugUtils::Log(logText, Logged(raw.data));
    // The success flag of the converted result, not that of the raw answer, decides what the
    // callback gets, so data that could not be converted does not reach the game.
    ResultPierSDK<T> result;
    if (!result.SetResult(raw)) DebugUtils::LogError(errorText, raw.ToString());
    if (callback) callback(result.success ? result.data : nullptr);
}

}  // namespace

// ---- start-up and identity ----------------------------------------------------------------------

void PierSDKHelper::Init(std::shared_ptr<SDKInitParams> datas, InitFinished onInitFinished) {
    // A refusal for null values happens before anything is stored, so an earlier callback and
    // earlier values stay in place, and the new callback is not called.
    if (!datas) {
        DebugUtils::LogError("SDK init datas is null");
        return;
    }
    // Both members are set before the SDK is asked, so that they are in place whenever the answer
    // comes. A second call replaces the callback of the first.
    mOuterInitFinishedCallback = std::move(onInitFinished);
    mStaticDatas = std::move(datas);
    PierSDK::Agent().InitPierSDK(Guarded([this](const PierSDKResult& r) { OnSDKInitFinished(r); }));
}

void PierSDKHelper::OnSDKInitFinished(const PierSDKResult& sdkResult) {
    DebugUtils::Log("OnSDKInitFinished:{0}", sdkResult.ToString());
    ResultPierSDK<PierSDKResultSDKInit> result;
    if (!result.SetResult(sdkResult)) DebugUtils::LogError("OnSDKInitError:{0}", sdkResult.ToString());
    // User data of an earlier start-up is dropped first, so after a failed answer none is left
    // over.
    mUserData = nullptr;
    mInitOk = result.success;
    if (result.success) mUserData = result.data;
    // The callback runs last, so game code called from here already sees the new mInitOk and
    // mUserData and can send Facebook events at once. It stays stored afterwards.
    if (mOuterInitFinishedCallback) mOuterInitFinishedCallback(result.success);
}

// Without a callback no request is sent at all, since nobody would receive the answer.
void PierSDKHelper::GetAppAttribution(AttributionFinished onGetAppAttributionFinished) {
    if (!onGetAppAttributionFinished) return;
    PierSDK::Agent().GetAppAttribution(
        false, Guarded([cb = std::move(onGetAppAttributionFinished)](const PierSDKResult& r) {
            HandleTyped<SDKAppAttribution>(r, "OnGetAppAttribution:{0}", "OnGetAppAttribution:{0}", cb);
        }));
}

// The callback lives inside the lambda given to the SDK, not in a member, so adding a second
// listener does not replace the first one here.
void PierSDKHelper::AddAdImpressionDataListener(ImpressionListener callback) {
    if (!callback) return;
    PierSDK::Agent().AddImpressionDataListener(Guarded([cb = std::move(callback)](const PierSDKResult& r) {
        HandleTyped<SDKAdImpressionData>(r, "AddImpressionDataListener enter:{0}",
                                         "AddImpressionDataListener:{0}", cb);
    }));
}

std::string PierSDKHelper::GetDistinctId() {
    return PierSDK::Agent().GetDistinctId();
}

std::optional<std::string> PierSDKHelper::GetDeviceId() {
    return PierSDK::Agent().GetReportDeviceId();
}

// The number is cast to the SDK's ad kind without a range check, so the caller must pass a valid
// one.
double PierSDKHelper::GetLoadADEcpm(std::int32_t type, const std::string& adUnit) {
    return PierSDK::Agent().GetMaxLoadAdEcpm(static_cast<AdType>(type), adUnit);
}

void PierSDKHelper::RestartApp() {
    PierSDK::Agent().RestartApp();
}

// ---- analytics -----------------------------------------------------------------------------------

void PierSDKHelper::AddAction(const std::string& actionId, const ObjectMap& data, std::int32_t sendLv) {
    // An event goes out if its send level contains the FLAG_SENDTO_SS bit, whatever other bits are
    // set; without that bit it is dropped silently.
    if ((sendLv & SDKDefine::FLAG_SENDTO_SS) == 0) return;
    PierSDK::Agent().ReportEvent(actionId, data);
}

// The currency picks the kind of event. With a null or empty currency the price is ignored and a
// plain event is sent; otherwise price and currency go out as revenue.
void PierSDKHelper::AddAdjustAction(const std::string& actionId, const std::optional<TextMap>& data,
                                    double price, const std::optional<std::string>& currency) {
    if (!currency || currency->empty())
        PierSDK::Agent().ReportAdjustEvent(actionId, data);
    else
        PierSDK::Agent().ReportAdjustRevenueEvent(actionId, price, *currency, data);
}

// The true result says the request was passed on, not that the properties were stored.
bool PierSDKHelper::ReportUserProfile(const std::optional<ObjectMap>& datas, bool isOnce) {
    if (isOnce)
        PierSDK::Agent().ReportUserProfileOnce(datas);
    else
        PierSDK::Agent().ReportUserProfile(datas);
    return true;
}

// ---- ads -------------------------------------------------------------------------------------------

void PierSDKHelper::PreloadAd(const UnitList& rvUnitIdList, const UnitList& interstitialUnitIdList) {
    // The two kinds are requested in separate calls, each leaving the other lists null, so a
    // missing or empty list causes no request for its kind.
    if (rvUnitIdList && !rvUnitIdList->empty())
        PierSDK::Agent().PreLoadAd(rvUnitIdList, std::nullopt, std::nullopt);
    if (interstitialUnitIdList && !interstitialUnitIdList->empty())
        PierSDK::Agent().PreLoadAd(std::nullopt, interstitialUnitIdList, std::nullopt);
}

void PierSDKHelper::BannerInit(const std::string& unitId, const Engine::UI::RectTransform* rectTransform) {
    // Without a rectangle the position stays empty and the second argument of ConfigBannerView
    // becomes true, which selects the whole screen.
    std::optional<Pier::AdViewRect> where;
    if (rectTransform) where = Pier::AdViewGeometry::Of(rectTransform);
    PierSDK::Agent().ConfigBannerView(where, rectTransform == nullptr);
    // The banner is placed before it is played. Its listener captures this object but keeps no
    // show state, so banner events touch neither the video nor the interstitial members.
    PierSDK::Agent().PlayAd(AdType::BANNER, unitId, "",
                            std::make_shared<Pier::DefaultAdListener>(
                                Guarded([this](AdListenerMethodName m) { _onBannerResult(m); })));
}

void PierSDKHelper::BannerShow() {
    PierSDK::Agent().SetBannerVisibility(true);
}
void PierSDKHelper::BannerHide() {
    PierSDK::Agent().SetBannerVisibility(false);
}
void PierSDKHelper::BannerRemove() {
    PierSDK::Agent().RemoveBanner();
}

// Banner events end here as a log line; the game is not told about them.
void PierSDKHelper::_onBannerResult(AdListenerMethodName methodName) {
    DebugUtils::Log("_onBannerResult {0}", EventName(methodName));
}

// An empty unit is refused along with a null one. VAdShow relies on this, as it tests just for
// null itself.
bool PierSDKHelper::VAdIsReady(const std::optional<std::string>& rvUnitId) {
    if (!rvUnitId || rvUnitId->empty()) {
        DebugUtils::LogError("VAdIsReady, rvUnitId is null");
        return false;
    }
    return PierSDK::Agent().AdIsReady(AdType::REWARD, *rvUnitId);
}

bool PierSDKHelper::VAdShow(const std::optional<std::string>& rvUnitId, std::shared_ptr<AdExtraInfo> info,
                            std::shared_ptr<IListenerVideoAd> listener) {
    if (!rvUnitId) {
        DebugUtils::LogError("VAdShow, rvUnitId is null");
        return false;
    }
    // The age test must come before the listener test: a show whose end was never reported would
    // otherwise block later ones for good. An age exactly at the limit still counts as active.
    // What blocks is a held listener, so a show started with a null listener does not refuse the
    // next.
    if (GameTime() - mLastVideoAdTime > AD_MAX_INTERVAL_TIME) {
        // A show that never reported its end is given up after the limit.
        mVideoAdPlayInfo = nullptr;
        mVideoAdListener = nullptr;
    } else if (mVideoAdListener) {
        DebugUtils::LogError("ShowVideoAd error: mVideoAdListener existed, index={0}, indexOrg={1}!",
                             *rvUnitId, mVideoAdPlayInfo ? mVideoAdPlayInfo->adUnitId : std::string("null"));
        return false;
    }
    if (!VAdIsReady(rvUnitId)) {
        DebugUtils::LogError("ShowVideoAd error: AdIsReady=false!");
        return false;
    }
    // A missing info is replaced so that the lines below and the listener calls have an object to
    // work with. A given one is shared, not copied: the caller sees the unit id written into it.
    if (!info) info = std::make_shared<AdExtraInfo>();
    info->adUnitId = *rvUnitId;
    // The state is stored before PlayAd, because _onVAdResult reads listener and info from these
    // members when an event arrives.
    mVideoAdPlayInfo = info;
    mVideoAdListener = std::move(listener);
    // Starts the period after which this show is given up; refused attempts return earlier and
    // leave the time unchanged.
    mLastVideoAdTime = GameTime();
    PierSDK::Agent().PlayAd(AdType::REWARD, *rvUnitId, info->from,
                            std::make_shared<Pier::DefaultAdListener>(
                                Guarded([this](AdListenerMethodName m) { _onVAdResult(m); })));
    return true;
}

void PierSDKHelper::_onVAdResult(AdListenerMethodName methodName) {
    DebugUtils::Log("_onVAdResult {0}", EventName(methodName));
    // The listener may start a new show from its call; it is called with the state of this one.
    auto listener = mVideoAdListener;
    // The local copies also keep both objects alive during the call, even if the members are
    // changed or cleared meanwhile.
    auto info = mVideoAdPlayInfo;
    bool clear = false;
    switch (methodName) {
        case AdListenerMethodName::OnAdLoaded:
            if (listener) listener->OnAdLoaded();
            break;
        case AdListenerMethodName::OnAdLoadFailed:
            if (listener) listener->OnAdLoadFailed();
            break;
        case AdListenerMethodName::OnAdShowFailed:
            // A failed show and a close end the show. Loaded, clicked, showed and rewarded events
            // leave the state in place, so a close after a reward still finds its listener.
            clear = true;
            if (listener) listener->OnAdShowFailed(info);
            break;
        case AdListenerMethodName::OnAdRewarded:
            if (listener) listener->OnAdRewarded(info);
            break;
        case AdListenerMethodName::OnAdClicked:
            if (listener) listener->OnAdClicked(info);
            break;
        case AdListenerMethodName::OnAdShowed:
            if (listener) listener->OnAdShowed(info);
            break;
        case AdListenerMethodName::OnAdClosed:
            clear = true;
            if (listener) listener->OnAdClosed(info);
            break;
    }
    // Clearing waits until the listener has returned, and is skipped when either member no longer
    // matches the copies: they then belong to a newer show, whose events would otherwise lose
    // their listener.
    if (clear && mVideoAdListener == listener && mVideoAdPlayInfo == info) ClearVideoAdDatas();
}

// Unlike the video check, this refuses just a null unit; an empty one is passed to the SDK.
bool PierSDKHelper::InterstitialAdIsReady(const std::optional<std::string>& intUnitId) {
    if (!intUnitId) {
        DebugUtils::LogError("InterstitialAdIsReady, intUnitId is null");
        return false;
    }
    return PierSDK::Agent().AdIsReady(AdType::INTERSTITIAL, *intUnitId);
}

bool PierSDKHelper::InterstitialAdShow(const std::optional<std::string>& intUnitId,
                                       std::shared_ptr<AdExtraInfo> info,
                                       std::shared_ptr<IListenerInterstitialAd> listener) {
    if (!intUnitId) {
        DebugUtils::LogError("InterstitialAdShow, intUnitId is null");
        return false;
    }
    // A listener still held is logged but does not refuse the show. It is replaced below once the
    // ad proves ready; if the ad is not ready, it stays.
    if (mInterstitialAdListener)
        DebugUtils::LogError("InterstitialAdShow error: mInterstitialAdListener existed");
    if (!InterstitialAdIsReady(intUnitId)) {
        DebugUtils::LogError("InterstitialAdShow error: AdIsReady=false!");
        return false;
    }
    // As for video, the info is created when missing, and a given one is shared with the caller,
    // who sees the unit id set in it.
    if (!info) info = std::make_shared<AdExtraInfo>();
    info->adUnitId = *intUnitId;
    // Set before PlayAd because _onInterstitialAdResult takes listener and info from these
    // members. No start time is recorded, as this kind has no time limit.
    mIntAdPlayInfo = info;
    mInterstitialAdListener = std::move(listener);
    PierSDK::Agent().PlayAd(AdType::INTERSTITIAL, *intUnitId, info->from,
                            std::make_shared<Pier::DefaultAdListener>(
                                Guarded([this](AdListenerMethodName m) { _onInterstitialAdResult(m); })));
    return true;
}

void PierSDKHelper::_onInterstitialAdResult(AdListenerMethodName methodName) {
    DebugUtils::Log("_onInterstitialAdResult {0}", EventName(methodName));
    // Copies of this show's state, used for the call and for the comparison at the end, as in
    // _onVAdResult.
    auto listener = mInterstitialAdListener;
    auto info = mIntAdPlayInfo;
    bool clear = false;
    switch (methodName) {
        case AdListenerMethodName::OnAdLoaded:
            if (listener) listener->OnAdLoaded();
            break;
        case AdListenerMethodName::OnAdLoadFailed:
            // For this kind a failed load ends the show, whereas for video it leaves the state in
            // place.
            clear = true;
            if (listener) listener->OnAdLoadFailed();
            break;
        case AdListenerMethodName::OnAdShowFailed:
            if (listener) listener->OnAdShowFailed(info);
            break;
        // The interstitial handler passes no reward on to the listener.
        case AdListenerMethodName::OnAdRewarded:
            break;
        case AdListenerMethodName::OnAdClicked:
            if (listener) listener->OnAdClicked(info);
            break;
        case AdListenerMethodName::OnAdShowed:
            if (listener) listener->OnAdShowed(info);
            break;
        case AdListenerMethodName::OnAdClosed:
            clear = true;
            if (listener) listener->OnAdClosed(info);
            break;
    }
    // Both members must still be the ones this event was delivered with; a show started in the
    // meantime keeps its own.
    if (clear && mInterstitialAdListener == listener && mIntAdPlayInfo == info) ClearInterstitialAdDatas();
}

// Info and listener go together, since the end-of-event check compares both. The start time is
// left alone: with no listener held, it cannot refuse a show.
void PierSDKHelper::ClearVideoAdDatas() {
    mVideoAdPlayInfo = nullptr;
    mVideoAdListener = nullptr;
}

void PierSDKHelper::ClearInterstitialAdDatas() {
    mIntAdPlayInfo = nullptr;
    mInterstitialAdListener = nullptr;
}

// ---- experiments -------------------------------------------------------------------------------

bool PierSDKHelper::GetExperimentData(const std::string& experimentId, std::int32_t experimentType,
                                      const std::optional<ObjectMap>& audienceDict,
                                      const std::optional<ObjectMap>& groupDict,
                                      ExperimentFinished callback) {
    DebugUtils::Log("[{0}] GetExperimentData enter", TAG);
    // The experiment kind is cast without a range check. A null callback does not stop the
    // request; its answer is then just logged.
    PierSDK::Agent().GetExperimentData(
        experimentId, static_cast<Pier::ExperimentType>(experimentType), audienceDict, groupDict,
        Guarded([cb = std::move(callback)](const PierSDKResult& r) {
            DebugUtils::Log("[{0}] 实验数据返回：{1}", TAG, Logged(r.data));
            ResultPierSDK<ExperimentData> result;
            if (!result.SetResult(r))
                DebugUtils::LogError("GetExperimentData To ExperimentData failed:{0}", r.ToString());
            // The data is passed on as SetResult left it, without a separate success flag, so the
            // callback must be ready for null.
            if (cb) cb(result.data);
        }));
    return true;
}

// ---- remote saves ------------------------------------------------------------------------------

bool PierSDKHelper::Load(const std::optional<std::string>& key, GetFinished onGetFinished) {
    // The trimmed key is what gets stored and looked up, so " a" and "a" name the same save. Load
    // and Save must trim alike, or a save could not be found again.
    auto trimmed = Trimmed(key);
    if (!trimmed || trimmed->empty() || !onGetFinished) {
        DebugUtils::Log("[{0}] 远程读档参数异常 key = {1}, onGetFinished = {2}", TAG,
                        trimmed ? Utils::FormatArg(*trimmed) : Utils::FormatArg(nullptr),
                        CallbackText(static_cast<bool>(onGetFinished)));
        return false;
    }
    // The key is copied into the lambda for the log, because the local one is gone when a later
    // answer arrives.
    PierSDK::Agent().GetGameData(
        *trimmed, Guarded([k = *trimmed, cb = std::move(onGetFinished)](const PierSDKResult& r) {
            DebugUtils::Log("[{0}] 远程读档获取数据返回{1}:{2}", TAG, k, Logged(r.data));
            ResultPierSDK<ObjectMap> result;
            if (!result.SetResult(r)) DebugUtils::LogError("IRemoteDataLoaderSaver.Load:{0}", r.ToString());
            // No null check is needed here, as a request without a callback was refused above.
            cb(result.success, result.data);
        }));
    return true;
}

bool PierSDKHelper::Save(const std::optional<std::string>& key, const std::optional<ObjectMap>& data,
                         SaveFinished onSaveFinished) {
    auto trimmed = Trimmed(key);
    // An empty map is accepted and stored; just null data is refused.
    if (!data || !trimmed || trimmed->empty() || !onSaveFinished) {
        DebugUtils::Log("[{0}] 远程存档参数异常 key = {1}, data = {2}, onSaveFinished = {3}", TAG,
                        trimmed ? Utils::FormatArg(*trimmed) : Utils::FormatArg(nullptr),
                        data ? Utils::FormatArg(ObjectValue::MapText(*data)) : Utils::FormatArg(nullptr),
                        CallbackText(static_cast<bool>(onSaveFinished)));
        return false;
    }
    PierSDK::Agent().SaveGameData(
        *trimmed, data, Guarded([k = *trimmed, cb = std::move(onSaveFinished)](const PierSDKResult& r) {
            DebugUtils::Log("[{0}] 远程存档返回{1}:{2}", TAG, k, Logged(r.data));
            ResultPierSDK<ObjectMap> result;
            if (!result.SetResult(r)) DebugUtils::LogError("IRemoteDataLoaderSaver.Save:{0}", r.ToString());
            // The answer is converted with the same type as in Load, but the game learns no more
            // than whether it succeeded.
            cb(result.success);
        }));
    return true;
}

// ---- Facebook ----------------------------------------------------------------------------------

void PierSDKHelper::Init() {
    // Skips the start when Facebook is already running, so repeated calls do no harm. This
    // overload without arguments is the Facebook one and does not touch the commerce SDK.
    if (!FacebookSDK::FacebookSDKHelper::IsInitialized()) FacebookSDK::FacebookSDKHelper::Init(true);
}

// Asks Facebook itself; it is independent of mInitOk, which reflects the commerce SDK.
bool PierSDKHelper::FacebookStarted() {
    return FacebookSDK::FacebookSDKHelper::IsInitialized();
}

bool PierSDKHelper::Login(LoginFinished onLoginFinished) {
    // The callback is stored before the check, so a call with an empty one also removes the
    // callback of an earlier login and then reports false.
    mFacebookLoginCallback = std::move(onLoginFinished);
    if (!mFacebookLoginCallback) return false;
    StartFacebookLogin();
    return true;
}

// Repeats the login with the callback left by the last Login, and does nothing if there is none.
void PierSDKHelper::OnFacebookLogin() {
    if (mFacebookLoginCallback) StartFacebookLogin();
}

void PierSDKHelper::StartFacebookLogin() {
    auto answer = Guarded([this](const FacebookSDK::FacebookResult& r) { SetInfo(r); });
    // With a login in place just the user info is fetched. Both ways end in SetInfo, so the game
    // cannot tell them apart.
    if (FacebookSDK::FacebookSDKHelper::IsLoggedIn())
        FacebookSDK::FacebookSDKHelper::GetFacebookUserInfo(answer);
    else
        FacebookSDK::FacebookSDKHelper::Login(answer);
}

void PierSDKHelper::SetInfo(const FacebookSDK::FacebookResult& result) {
    // The replace handler matters: by default dump throws on text that is not valid UTF-8, and the
    // callback below would then never run. Broken bytes become replacement characters in the log
    // instead.
    std::string info =
        result.info
            ? Engine::ToJson(*result.info).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            : std::string("null");
    DebugUtils::Log("The facebook login user_info_xxxxxx: info = {0}, error={1}", info, result.errorMsg);
    // The callback is called but not cleared, which is what lets OnFacebookLogin use it again.
    if (mFacebookLoginCallback) mFacebookLoginCallback(result.loginStatus, result.info);
}

bool PierSDKHelper::Logout(Finished onLogoutFinished) {
    FacebookSDK::FacebookSDKHelper::Logout();
    // This callback runs before Logout returns, so callers must not hold state that it would
    // disturb.
    if (onLogoutFinished) onLogoutFinished(true);
    return true;
}

bool PierSDKHelper::Share(const std::optional<std::string>& title, const std::optional<std::string>& desc,
                          const std::optional<std::string>& imgUrl,
                          const std::optional<std::string>& targetUrl, Finished onFinished) {
    // Null texts are refused, empty ones are accepted.
    if (!title || !desc) return false;
    // The image address is required too: a null or relative one refuses the share just like a bad
    // target, and the callback is not called.
    if (!IsAbsoluteUri(targetUrl) || !IsAbsoluteUri(imgUrl)) return false;
    try {
        FacebookSDK::FacebookSDKHelper::Share(
            *targetUrl, *title, *desc, *imgUrl, [cb = std::move(onFinished)](bool ok) {
                Engine::Log::Info(Utils::DebugFormat::Format("The share is: {0}", {ok}));
                if (cb) cb(ok);
            });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool PierSDKHelper::AddAction(const std::string& actionId, ObjectMap& datas, float valueToSum) {
    // The distinct id added below comes from the commerce SDK, so events are refused until its
    // start-up has succeeded.
    if (!mInitOk) return false;
    // An id supplied by the caller wins. Adding one can move the entries of this map, so
    // references into it must not be kept across the call.
    if (datas.find("distinct_id") == datas.end()) datas.emplace("distinct_id", GetDistinctId());
    FacebookSDK::FacebookSDKHelper::LogEvent(actionId, valueToSum, ObjectValue::MapToJson(datas));
    // The event has already been sent; the JSON is built a second time for the log alone, and just
    // at the Debug level.
    if (DebugUtils::LogLevel == DebugUtils::DebugLogLevel::Debug) {
        std::string text;
        try {
            // dump throws on invalid UTF-8. The catch puts a fixed text in the log, so that
            // logging cannot turn a sent event into a failure.
            text = ObjectValue::MapToJson(datas).dump();
        } catch (const std::exception&) {
            text = "数据异常！！！！！";
        }
        DebugUtils::Log("[PierSDKHelper]FacebookHelper.AddActionnNormal action = {0}, data = {1}", actionId,
                        text);
    }
    return true;
}

bool PierSDKHelper::AddLogPurchase(double logPurchase, const std::string& currency, ObjectMap* datas) {
    ObjectMap fresh;
    // Binds to the caller's map when there is one, so the added entries show up there; otherwise
    // they go into a local map that ends with this call.
    ObjectMap& map = datas ? *datas : fresh;
    if (map.find("distinct_id") == map.end()) map.emplace("distinct_id", GetDistinctId());
    // A currency already in the map takes precedence over the argument.
    if (map.find("fb_currency") == map.end()) map.emplace("fb_currency", currency);
    // The cast names the Facebook AddAction, which takes a value to sum, rather than the analytics
    // one with send-level bits. The amount is narrowed to float on the way: 4.99 becomes about
    // 4.9899998.
    static_cast<IFacebookFunc&>(*this).AddAction("fb_mobile_purchase", map, static_cast<float>(logPurchase));
    return true;
}

}  // namespace Qor::SDK::PierSDKHelper
