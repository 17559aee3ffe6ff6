#pragma once
// Patch state: runs the downloader with the progress on the loading page.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <cstdint>
#include <memory>

#include "libbase/AFSMState.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
class PatchManager;
class UILoadingAsset;

class FsmDownloadFiles : public Qor::NewFsm::AFSMState {
  public:
    FsmDownloadFiles(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    Engine::Ref<UILoadingAsset> loadingUI;  // reads as none once the page is gone
    static Engine::Routine DownloadRoutine(std::shared_ptr<FsmDownloadFiles> self);
    void OnProgress(int totalDownloadCount, int currentDownloadCount, int64_t totalDownloadBytes,
                    int64_t currentDownloadBytes);
};

QOR_CLASS_NAME(FsmDownloadFiles, "FsmDownloadFiles", "FsmDownloadFiles")
