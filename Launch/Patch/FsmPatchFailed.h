#pragma once
// Patch state: reports a failure, starts the game when the content on the device is complete, else asks the
// player to retry or quit. Created by PatchManager::Run; shared by the machine's edges, it lives for the run.
// Its routines hold it and run on the patch manager's component (the failure routine on the machine's). Main
// thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "Launch/Patch/PatchManager.h"
#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
class PatchManager;

class FsmPatchFailed : public Qor::NewFsm::AFSMState {
  public:
    FsmPatchFailed(bool isRun, PatchManager* ctrl);

    // A retry or quit box is up and waits for the player.
    bool IsWaitingForPlayer() const { return waiting_; }
    // Why the patch failed this time, in words (empty when the failing state gave only a reason
    // value); kept until the state is entered again.
    const std::string& Reason() const { return reason_; }

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static constexpr const char* DefaultPackage = PatchManager::GamePackageName;
    struct Snapshot {
        std::string localResVersion, netVersion;
        int32_t tryTimes = 0;
    };
    static Engine::Routine Start(std::shared_ptr<FsmPatchFailed> self, std::any data);
    void NetError();
    void NeedUpdate();
    void EnterGame();
    void ShowBox(bool needUpdate);
    bool waiting_ = false;
    std::string reason_;
};

QOR_CLASS_NAME(FsmPatchFailed, "FsmPatchFailed", "FsmPatchFailed")
