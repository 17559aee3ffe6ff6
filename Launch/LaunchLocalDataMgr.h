#pragma once
// The component singleton that loads, holds and saves the launcher's record (LaunchLocalData).
// It owns the record; callers get the same object and may change its fields, then Save. A file
// that cannot be read is kept aside as "LaunchLocalData.json.unreadable" and a fresh record takes
// its place, so one damaged file never stops the launcher. Saves are written off the main thread, in
// order (Engine::RecordFile): a save that fails is logged once and retried with a growing delay, and
// its operation tells the one who waits for it. Main thread only.
#include <memory>
#include <string>

#include "Launch/LaunchLocalData.h"
#include "libbase/MonoSingleton.h"
#include "platform/engine/RecordFile.h"

class LaunchLocalDataMgr : public Qor::Utils::MonoSingleton<LaunchLocalDataMgr> {
  public:
    // Turns obfuscation of local JSON files on unless the launch settings say debug mode (never
    // off). Called by Load. (The singleton's creation hook reaches this override too; that call is
    // ignored, as the settings are only consulted when the record is loaded.)
    void Init() override;
    // Reads the record again; a missing or empty file gives a new record with first-run values,
    // written at once. The values replace those of the held record in place, so a pointer from
    // GetData stays valid for the manager's lifetime.
    void Load();
    // The record; loads it first when none is held.
    LaunchLocalData* GetData();
    // Hands the held record's bytes to the record writer (std::logic_error when none is held). The
    // operation completes on the main thread once they are on disk or the write failed; callers
    // that need not know may drop it.
    std::shared_ptr<Engine::SaveOperation> Save();
    // The setters change the held record (std::logic_error when none is held).
    void SetPlayerLevel(int level);
    void SetQualityLevel(int level);
    void SetDlc(const std::string& dlcName);
    void SetResVersion(const std::string& resversion);

  protected:
    void OnCreate() override;

  private:
    LaunchLocalData& Held();
    void Hold(const LaunchLocalData& record);
    void StartFresh();

    std::shared_ptr<LaunchLocalData> mLaunchData;
    bool creating_ = false;
    Engine::RecordFile file_{"LaunchLocalDataMgr"};
};

QOR_CLASS_NAME(LaunchLocalDataMgr, "LaunchLocalDataMgr", "LaunchLocalDataMgr")
