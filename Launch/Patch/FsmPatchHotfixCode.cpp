/*
 * Feeds the modules named in the settings to the code runtime as supplementary metadata, then
 * finishes, all synchronously within OnEnter. The list loader calls the public single-module
 * loader for each name in order; that one can also be used alone, as it needs no state object.
 */
#include "Launch/Patch/FsmPatchHotfixCode.h"

#include "Launch/Patch/PatchManager.h"
#include "libbase/DebugFormat.h"
#include "libbase/DebugUtils.h"
#include "libbase/SettingReader.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Log.h"
#include "platform/hotcode/AotMetadata.h"

FsmPatchHotfixCode::FsmPatchHotfixCode(bool isRun, PatchManager* ctrl) : AFSMState(isRun), mSceneCtrl(ctrl) {}

void FsmPatchHotfixCode::OnEnter(const std::any& data) {
    AFSMState::OnEnter(data);
    Qor::Utils::DebugUtils::Log("PatchManager:FsmPatchHotfixCode.OnEnter");
    auto settings = Qor::SettingReader::Codex();
    if (settings && settings->UseCodeHotfix) {
        LoadMetadataForAOTAssemblies();
        Finish();
    }
}

void FsmPatchHotfixCode::LoadMetadataForAOTAssemblies() {
    auto settings = Qor::SettingReader::Codex();
    if (!settings) return;
    // The returned codes are not checked here: a module the runtime refuses shows up only in the
    // info line, and the next one is still loaded.
    for (const auto& name : settings->MetadataForAOTAssemblies) LoadMetadataForAOTAssembly(name);
}

HotCode::AotMetadata::ErrorCode FsmPatchHotfixCode::LoadMetadataForAOTAssembly(const std::string& name) {
    auto file =
        Assets::AssetSystem::ReadRawFile(Qor::Utils::DebugFormat::Format(PatchManager::HotDllPath, {name}));
    auto mode = HotCode::AotMetadata::Mode::SuperSet;
    auto err = HotCode::AotMetadata::Load(file.GetRawFileData(), mode);
    Engine::Log::Info(Qor::Utils::DebugFormat::Format("LoadMetadataForAOTAssembly:{0}. mode:{1} ret:{2}",
                                                      {name, mode, err}));
    return err;
}
