#pragma once
// Patch state: asks the remote version configuration whether the installed application must or
// may be updated, and shows the forced or the recommended update box on the loading page. Its own
// failures (no address, no network, no answer, no document) count as "no update". The request, and
// the few times a busy server (503, 429) is asked again, block the main thread for at most mTimeOut
// seconds in all. Created by PatchManager::Run; shared by the machine's edges. Main thread only.
#include <any>
#include <chrono>
#include <cstdint>
#include <string>

#include "libbase/AFSMState.h"
#include "libbase/HttpUtils.h"
#include "platform/engine/Object.h"

class PatchManager;
class UILoadingAsset;

class FsmPatchForceUpdate : public Qor::NewFsm::AFSMState {
  public:
    // ctrl is not kept: the state needs no manager.
    FsmPatchForceUpdate(bool isRun, PatchManager* ctrl);

    int32_t mTimeOut = 2;

    // The forced update box is up: the pipeline goes no further in this process.
    bool IsHeldByForcedUpdate() const { return heldByForcedUpdate_; }

  protected:
    void OnEnter(const std::any& data) override;

  private:
    enum class VersionCheckState : int32_t {
        ServerError = 0,
        ForceUpdate = 1,
        RecommendUpdate = 2,
        NeedNotUpdate = 3
    };

    void CheckUpdate();
    // Asks for the document and calls back once, as DoGetRequest does; a 503 or 429 is asked again
    // (after its Retry-After, or a jittered wait), kMostTries times in all at the most, and only while
    // the wait and one more try fit in mTimeOut.
    void FetchDocument(const std::string& address, const Qor::NetWork::HttpUtils::Callback& callback);
    void OnNeedForceUpdate();
    void OnRecommendUpdate();
    void OnNeedNotUpdate();
    void Report(const std::string& act) const;

    static constexpr int kMostTries = 3;
    // Small against the 2-second bound, so that a second and a third try fit in it.
    static constexpr std::chrono::milliseconds kFirstRetryCeiling{250}, kRetryCeilingCap{1000};
    // Left for a try after a wait; with less, the check ends rather than start one doomed to time out.
    static constexpr std::chrono::milliseconds kShortestTry{200};

    PatchManager* mSceneCtrl = nullptr;
    Engine::Ref<UILoadingAsset> _loadingUI;  // reads as none once the page is gone
    int32_t minVersion = 0;
    int32_t recommendVersion = 0;
    bool heldByForcedUpdate_ = false;
};

QOR_CLASS_NAME(FsmPatchForceUpdate, "FsmPatchForceUpdate", "FsmPatchForceUpdate")
