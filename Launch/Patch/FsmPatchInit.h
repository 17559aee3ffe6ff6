#pragma once
// Patch state: starts the asset-bundle manager and initialises the package "DefaultPackage" in the
// play mode, lending it the launcher's built-in-file query and bundle decryption services.
// Created by PatchManager::Run (the machine's start state); shared by its edges, it lives for the
// run. Its routine holds it and runs on the patch manager's component. Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "Launch/PackAssetsHelper.h"
#include "Launch/Patch/PatchManager.h"
#include "libbase/AFSMState.h"
#include "platform/assets/IDecryptionServices.h"
#include "platform/assets/IQueryServices.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

class PatchManager;
class UILoadingAsset;

class FsmPatchInit : public Qor::NewFsm::AFSMState {
  public:
    FsmPatchInit(bool isRun, PatchManager* ctrl);

    // The resource root of this application version: the debug or release base, the platform
    // folder and the version code, e.g. "<base>/android/100".
    static std::string GetHostServerURL();
    // Editor simulation: the pack description that the asset-bundle manager builds in place
    // (set by the host; the authoring folder has no other way to name it).
    static inline std::string SimulatePackDescription;

  protected:
    void OnEnter(const std::any& data) override;

  private:
    // Answers whether a file ships inside the application package (PackAssetsHelper). Made on the
    // main thread, where it takes the application's facts; asked on any thread.
    class GameQueryServices : public Assets::IQueryServices {
      public:
        GameQueryServices();
        bool QueryPackAssets(const std::string& fileName) override;

      private:
        const PackAssetsHelper::Where where_;
        const std::string builtinFolder_;
    };
    // Reads scrambled bundles: 32 filler bytes for offset scrambling, BundleStream for stream
    // scrambling (whose managed read buffer is 1024 bytes; the asset layer reads whole ranges).
    class GameDecryptionServices : public Assets::IDecryptionServices {
      public:
        uint64_t LoadFromFileOffset(const Assets::DecryptFileInfo& fileInfo) override;
        std::vector<uint8_t> LoadFromMemory(const Assets::DecryptFileInfo& fileInfo);
        std::unique_ptr<Assets::FileStream> LoadFromStream(const Assets::DecryptFileInfo& fileInfo) override;
        uint32_t GetManagedReadBufferSize() override;
    };

    static Engine::Routine InitRoutine(std::shared_ptr<FsmPatchInit> self);

    static constexpr const char* DefaultPackage = PatchManager::GamePackageName;
    PatchManager* mSceneCtrl = nullptr;
    Engine::Ref<UILoadingAsset> loadingUI;  // reads as none once the page is gone
};

QOR_CLASS_NAME(FsmPatchInit, "FsmPatchInit", "FsmPatchInit")
