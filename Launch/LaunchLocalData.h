#pragma once
// The launcher's persisted record, kept as the local data file LaunchLocalData.json
// ("$type": "LaunchLocalData, Launch"). A plain value owned by LaunchLocalDataMgr; main thread.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "libbase/ILocalData.h"
#include "libbase/LocalDataTypes.h"
#include "libbase/SettingReader.h"
#include "platform/engine/QualityLevels.h"
#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

class LaunchLocalData : public Qor::LocalData::ILocalData {
  public:
    std::string AppVersion;         // the application version seen at the last launch
    std::string ResVersion;         // the resource version installed by the last patch
    std::int32_t level = 0;         // the player's level
    std::vector<std::string> dlc;   // optional content packs the player owns, each once
    std::string LastVersion;        // the application version before the last change
    std::int32_t QualityLevel = 0;  // the graphics quality level applied at launch
    bool IsFristEntry = true;       // until the first-launch consent has been given

    // First-run values: ResVersion from the launch settings' ResVersionCode, the engine's current
    // quality level; IsFristEntry stays as it is.
    void Default(const std::any& /*param*/) override {
        AppVersion.clear();
        auto settings = Qor::SettingReader::Codex();
        ResVersion = settings ? settings->ResVersionCode : std::string();
        level = 0;
        dlc = {};
        LastVersion.clear();
        QualityLevel = Engine::QualityLevels::GetQualityLevel();
    }

    QOR_FIELDS(LaunchLocalData, AppVersion, ResVersion, level, dlc, LastVersion, QualityLevel, IsFristEntry)
};

QOR_CLASS_NAME(LaunchLocalData, "LaunchLocalData", "LaunchLocalData")
QOR_LOCAL_DATA(LaunchLocalData, "Launch")
