#pragma once
// Patch state: checks the network and fetches the package version the server offers.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <cstdint>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
class PatchManager;

class FsmUpdateVersion : public Qor::NewFsm::AFSMState {
  public:
    FsmUpdateVersion(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    int32_t netErrorCount = 0;  // times this state found the device off line, across retries
    static Engine::Routine VersionRoutine(std::shared_ptr<FsmUpdateVersion> self);
};

QOR_CLASS_NAME(FsmUpdateVersion, "FsmUpdateVersion", "FsmUpdateVersion")
