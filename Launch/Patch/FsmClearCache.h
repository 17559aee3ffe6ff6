#pragma once
// Patch state: removes the cached files the active manifest no longer uses.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"

class PatchManager;

class FsmClearCache : public Qor::NewFsm::AFSMState {
  public:
    FsmClearCache(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static Engine::Routine CleanupRoutine(std::shared_ptr<FsmClearCache> self);
};

QOR_CLASS_NAME(FsmClearCache, "FsmClearCache", "FsmClearCache")
