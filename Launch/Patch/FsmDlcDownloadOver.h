#pragma once
// Optional content machine: 0.5 s after a pack, drops it, retries it or goes on with the next.
// Created by the optional content machine; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component (the over routine on the machine's). Main thread
// only.
#include <any>
#include <memory>

#include "Launch/Patch/DlcDownloadInfo.h"
#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
class PatchManager;

class FsmDlcDownloadOver : public Qor::NewFsm::AFSMState {
  public:
    FsmDlcDownloadOver(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    std::shared_ptr<DlcDownloadInfo> mCurrent;
    static Engine::Routine OverRoutine(std::shared_ptr<FsmDlcDownloadOver> self);
};

QOR_CLASS_NAME(FsmDlcDownloadOver, "FsmDlcDownloadOver", "FsmDlcDownloadOver")
