#pragma once
// Patch state for machines of the game's own: loads the supplementary metadata of the ahead-of-time modules
// when code hot-update is on. The launcher's own graph does not use it. Created by the game code; shared by
// the machine's edges, it lives for the run. Its routines hold it and run on the patch manager's component.
// Main thread only.
#include <any>
#include <memory>
#include <string>

#include "libbase/AFSMState.h"
#include "platform/engine/Routine.h"
#include "platform/hotcode/AotMetadata.h"

class PatchManager;

class FsmPatchHotfixCode : public Qor::NewFsm::AFSMState {
  public:
    FsmPatchHotfixCode(bool isRun, PatchManager* ctrl);

    // One resident module's supplementary metadata: its raw file at HotDllPath from the default
    // package, handed to the code runtime in super-set mode, and the info line
    // "LoadMetadataForAOTAssembly:{0}. mode:{1} ret:{2}". Returns the runtime's code; raises what
    // loading the raw file raises. The launch sequence loads its records the same way.
    static HotCode::AotMetadata::ErrorCode LoadMetadataForAOTAssembly(const std::string& name);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static void LoadMetadataForAOTAssemblies();
};

QOR_CLASS_NAME(FsmPatchHotfixCode, "FsmPatchHotfixCode", "FsmPatchHotfixCode")
