#pragma once
// Patch state: fetches the manifest of the package version and makes it the active one.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"

class PatchManager;

class FsmUpdateManifest : public Qor::NewFsm::AFSMState {
  public:
    FsmUpdateManifest(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static Engine::Routine ManifestRoutine(std::shared_ptr<FsmUpdateManifest> self);
};

QOR_CLASS_NAME(FsmUpdateManifest, "FsmUpdateManifest", "FsmUpdateManifest")
