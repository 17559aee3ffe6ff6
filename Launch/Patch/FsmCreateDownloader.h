#pragma once
// Patch state: finds the missing bundles of the wanted tags, announces a download or skips it.
// Created by PatchManager::Run; shared by the machine's edges, it lives for the run. Its
// routines hold it and run on the patch manager's component. Main thread only.
#include <any>
#include <memory>

#include "libbase/AFSMState.h"
#include "libbase/IMsgSender.h"
#include "platform/engine/Routine.h"
class PatchManager;

class FsmCreateDownloader : public Qor::NewFsm::AFSMState,
                            public Qor::EventSystem::EventDispatcher::IMsgSender {
  public:
    FsmCreateDownloader(bool isRun, PatchManager* ctrl);

  protected:
    void OnEnter(const std::any& data) override;

  private:
    PatchManager* mSceneCtrl = nullptr;
    static Engine::Routine DownloaderRoutine(std::shared_ptr<FsmCreateDownloader> self);
};

QOR_CLASS_NAME(FsmCreateDownloader, "FsmCreateDownloader", "FsmCreateDownloader")
