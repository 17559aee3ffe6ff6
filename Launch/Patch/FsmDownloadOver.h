#pragma once
// Patch state: notes the new resource version in the held launcher record.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"

class PatchManager;

class FsmDownloadOver : public Qor::NewFsm::AFSMState {
  public:
    FsmDownloadOver(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
};

QOR_CLASS_NAME(FsmDownloadOver, "FsmDownloadOver", "FsmDownloadOver")
