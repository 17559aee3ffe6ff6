#pragma once
// Patch state: reports and saves the resource version, then ends the pipeline once the record is on
// disk; a record that cannot be written fails the patch (SaveFailed) instead, so the player gets the
// failure box rather than a game whose installed version is not on record.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component (the ending routine on the machine's). Main
// thread only.
#include <any>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SaveOperation.h"

class PatchManager;

class FsmPatchDone : public Qor::NewFsm::AFSMState {
  public:
    FsmPatchDone(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static Engine::Routine EndingRoutine(std::shared_ptr<FsmPatchDone> self, PatchManager* ctrl,
                                         std::shared_ptr<Engine::SaveOperation> save);
};

QOR_CLASS_NAME(FsmPatchDone, "FsmPatchDone", "FsmPatchDone")
