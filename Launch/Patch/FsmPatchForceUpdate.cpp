/*
 * Checks the installed version code against a remote document and decides whether the pipeline may
 * go on. The whole check runs synchronously inside OnEnter: CheckUpdate picks the address,
 * FetchDocument retries within one deadline and calls back before it returns, and the result then
 * selects one of three handlers. Without an update the state finishes at once; a recommended
 * update finishes when the player cancels the box; a forced one does not finish.
 */
#include "Launch/Patch/FsmPatchForceUpdate.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "Launch/Patch/ForceUpdateConfigData.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "libbase/HttpUtils.h"
#include "libbase/SettingReader.h"
#include "platform/assets/RetryPolicy.h"

using Qor::Utils::DebugUtils;
using Vantor2::Launch::SDK::SendBaseAct;

FsmPatchForceUpdate::FsmPatchForceUpdate(bool isRun, PatchManager* /*ctrl*/)
    : AFSMState(isRun), mTimeOut(2) {}

void FsmPatchForceUpdate::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    DebugUtils::Log("Lunchscene:LaunchFSMForceUpdate.OnEnter");
    CheckUpdate();
}

void FsmPatchForceUpdate::CheckUpdate() {
    DebugUtils::Log("开始强更检查....");
    _loadingUI = PatchManager::LoadingPage();
    auto settings = Qor::SettingReader::Codex();
    std::string address;
    int32_t current = 0;
    if (settings) {
        address = settings->isDebug ? settings->ForceUpdateDebugURL : settings->ForceUpdateReleaseURL;
        current = settings->VersionCode;
    }
    // Stands when no request is made: missing settings leave the address empty, and no network
    // skips the fetch, so both end as no update.
    auto result = VersionCheckState::NeedNotUpdate;
    if (!address.empty() && PatchManager::CheckInternetState()) {
        // Capturing locals by reference works only because FetchDocument calls back before
        // returning; an asynchronous fetch would need them to live longer.
        FetchDocument(address, [&](bool success, const std::string& text) {
            if (success) {
                try {
                    auto j = nlohmann::ordered_json::parse(text);
                    if (j.is_null()) {
                        DebugUtils::LogError("版本更新信息解析失败 json内容：{0}", text);
                        result = VersionCheckState::ServerError;
                    } else {
                        auto config = Engine::FromJson<ForceUpdateConfigData>(j);
                        // Kept in members because the reports sent later carry them.
                        minVersion = config.MinVersion;
                        recommendVersion = config.RecommendVersion;
                        // With a minimum of 100 and a recommended 105, version 99 is forced, 103
                        // gets the recommendation and 106 goes straight on.
                        if (current < config.MinVersion)
                            result = VersionCheckState::ForceUpdate;
                        else if (current <= config.RecommendVersion)
                            result = VersionCheckState::RecommendUpdate;
                        else
                            result = VersionCheckState::NeedNotUpdate;
                    }
                } catch (const std::exception&) {
                    DebugUtils::LogError("Updater GetHotFixServerVersion err: json={0}", text);
                    DebugUtils::LogError("版本更新信息解析失败 json内容：{0}", text);
                    result = VersionCheckState::ServerError;
                }
            } else {
                DebugUtils::LogError("版本更新信息获取失败 失败信息：{0}", text);
                result = VersionCheckState::ServerError;
            }
            if (_loadingUI) _loadingUI->SetProgress(PatchManager::mforceUpdateProgress);
        });
    }
    // ServerError takes the default branch, so a failed check lets the player on just as an
    // up-to-date version does.
    switch (result) {
        case VersionCheckState::ForceUpdate:
            OnNeedForceUpdate();
            break;
        case VersionCheckState::RecommendUpdate:
            OnRecommendUpdate();
            break;
        default:
            OnNeedNotUpdate();
            break;
    }
}

void FsmPatchForceUpdate::FetchDocument(const std::string& address,
                                        const Qor::NetWork::HttpUtils::Callback& callback) {
    using Clock = std::chrono::steady_clock;
    using Assets::RetryPolicy;
    // One deadline covers all tries and waits together; a timeout of zero or less falls back to
    // the default.
    const auto deadline =
        Clock::now() +
        std::chrono::seconds(mTimeOut > 0 ? mTimeOut : Qor::NetWork::HttpUtils::kDefaultTimeoutSeconds);
    RetryPolicy policy({.firstDelay = kFirstRetryCeiling, .cap = kRetryCeilingCap});
    for (int tries = 1;; ++tries) {
        // Each request gets only the time still left, not a fresh timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto answer = Qor::NetWork::HttpUtils::Get(address, "", left);
        bool again = !answer.success && RetryPolicy::HonoursRetryAfter(answer.status) && tries < kMostTries;
        // With 2000 ms in all and a 503 after 300 ms, a wait of 1000 ms fits (300 + 1000 + 200 =
        // 1500), while one of 1600 ms gives 2100 and ends the check.
        auto wait = again ? policy.Delay(tries, answer.retryAfter) : RetryPolicy::Duration(0);
        // A wait the check's bound cannot hold (a Retry-After longer than what is left) is not cut
        // short: the server is left alone and the check ends as a failed one.
        if (!again || Clock::now() + wait + kShortestTry > deadline) {
            callback(answer.success, answer.body);
            return;
        }
        DebugUtils::LogWarning("app-update check: HTTP {0}, asking again in {1} ms", answer.status,
                               wait.count());
        std::this_thread::sleep_for(wait);
    }
}

void FsmPatchForceUpdate::Report(const std::string& act) const {
    SendBaseAct::ActForceUpdate(act, std::to_string(minVersion), std::to_string(recommendVersion));
}

// Finish is not called and the button only reports, so the machine stays in this state.
void FsmPatchForceUpdate::OnNeedForceUpdate() {
    if (_loadingUI) {
        _loadingUI->SetNeedForceUpdatePanel();
        _loadingUI->OnBtnOkAction = [this] { Report("update"); };
    }
    Report("show");
    heldByForcedUpdate_ = true;  // for the rest of the process: only the store page leads on
}

void FsmPatchForceUpdate::OnRecommendUpdate() {
    if (_loadingUI) {
        _loadingUI->OnBtnCancelAction = [this] {
            Report("skip_btn");
            Finish();
        };
        _loadingUI->SetRecommendUpdatePanel();
    }
    Report("show");
}

// Reports "skip" where the cancel button reports "skip_btn", which keeps automatic passes apart
// from the player's choice. The versions sent are 0 if no document has been read.
void FsmPatchForceUpdate::OnNeedNotUpdate() {
    Finish();
    Report("skip");
}
