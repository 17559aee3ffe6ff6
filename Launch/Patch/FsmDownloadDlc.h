#pragma once
// Optional content machine: downloads the first queued pack.
// Created by the optional content machine (PatchManager::StartDownLoadByDlcTags); shared by the machine's
// edges, it lives for the run. Its routines hold it and run on the patch manager's component. Main thread
// only.
#include <any>
#include <memory>

#include "Launch/Patch/DlcDownloadInfo.h"
#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
class PatchManager;

class FsmDownloadDlc : public Qor::NewFsm::AFSMState {
  public:
    FsmDownloadDlc(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    std::shared_ptr<DlcDownloadInfo> mCurrent;
    static Engine::Routine DownloadRoutine(std::shared_ptr<FsmDownloadDlc> self);
};

QOR_CLASS_NAME(FsmDownloadDlc, "FsmDownloadDlc", "FsmDownloadDlc")
