/*
 * Loads the launcher's record, keeps it in memory and hands its bytes to the writer. GetData loads
 * on first use, whereas Save and the setters go through Held and throw when nothing has been
 * loaded. Load puts the values it read into the held record through Hold, or falls back to
 * StartFresh, which also saves.
 */
#include "Launch/LaunchLocalDataMgr.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "libbase/DebugUtils.h"
#include "libbase/LocalDataUtils.h"
#include "platform/engine/RecordWriter.h"

using Qor::LocalData::LocalDataUtils;
using Qor::Utils::DebugUtils;

void LaunchLocalDataMgr::OnCreate() {
    creating_ = true;
    MonoSingleton<LaunchLocalDataMgr>::OnCreate();
    creating_ = false;
}

void LaunchLocalDataMgr::Init() {
    if (creating_) return;
    auto settings = Qor::SettingReader::Codex();
    if (settings) LocalDataUtils::SetKey(settings->LocalDataKey);
    if (!settings || !settings->isDebug) LocalDataUtils::UseEncrypt(true);
}

void LaunchLocalDataMgr::Load() {
    Init();
    // The file is read again: the saves handed to the writer must be on disk first.
    Engine::RecordWriter::Flush();
    std::shared_ptr<LaunchLocalData> read;
    try {
        read = LocalDataUtils::LoadFromFile<LaunchLocalData>();
    } catch (const std::exception& e) {
        std::string aside;
        // Moving the file can fail too; the reason then takes the place of the file name in the
        // log line, and the fresh start still follows.
        try {
            aside = LocalDataUtils::SetAsideJsonFile<LaunchLocalData>().filename().string();
        } catch (const std::exception& moveError) {
            aside = std::string("(not moved: ") + moveError.what() + ")";
        }
        DebugUtils::LogError(
            "LaunchLocalDataMgr.Load: LaunchLocalData.json cannot be read ({0}); kept aside as {1}, "
            "starting with a fresh record",
            e.what(), aside);
    }
    // Null after a caught failure as well as when there was nothing to load, so both cases share
    // the fresh start.
    if (read) {
        Hold(*read);
        return;
    }
    StartFresh();
}

void LaunchLocalDataMgr::Hold(const LaunchLocalData& record) {
    // The held object keeps its address across loads: callers may still have the pointer that an
    // earlier GetData gave them.
    if (mLaunchData)
        *mLaunchData = record;
    else
        mLaunchData = std::make_shared<LaunchLocalData>(record);
}

void LaunchLocalDataMgr::StartFresh() {
    LaunchLocalData fresh;
    fresh.Default({});
    // Must precede Save, which takes its record from Held.
    Hold(fresh);
    Save();
}

LaunchLocalData* LaunchLocalDataMgr::GetData() {
    if (!mLaunchData) Load();
    return mLaunchData.get();
}

LaunchLocalData& LaunchLocalDataMgr::Held() {
    if (!mLaunchData)
        throw std::logic_error("LaunchLocalDataMgr: no record is loaded (call Load or GetData first)");
    return *mLaunchData;
}

std::shared_ptr<Engine::SaveOperation> LaunchLocalDataMgr::Save() {
    const LaunchLocalData& record = Held();
    // The bytes are made before this returns, so fields changed afterwards are not part of this
    // save.
    return file_.Save(LocalDataUtils::JsonPath<LaunchLocalData>(), LocalDataUtils::JsonFileBytes(record));
}

void LaunchLocalDataMgr::SetPlayerLevel(int level) {
    Held().level = level;
    Save();
}

void LaunchLocalDataMgr::SetQualityLevel(int level) {
    Held().QualityLevel = level;
    Save();
}

void LaunchLocalDataMgr::SetDlc(const std::string& dlcName) {
    auto& dlc = Held().dlc;
    // A name already in the list is not added twice, but the record is saved either way.
    if (std::find(dlc.begin(), dlc.end(), dlcName) == dlc.end()) dlc.push_back(dlcName);
    Save();
}

void LaunchLocalDataMgr::SetResVersion(const std::string& resversion) {
    // Changes memory only, unlike the other setters; the value goes out with the next Save.
    Held().ResVersion = resversion;
}
