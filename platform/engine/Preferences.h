#pragma once
// The persistent key-value store (numbers and texts by key). Kept in memory, written atomically to
// "prefs.json" in the persistent data folder at the end of a frame that changed it, on Save() and
// at quit. The writes run on the record writer's thread (RecordFile), in order; a failed write is
// logged once and retried with a growing delay. Main thread.
#include <string>

namespace Engine {

class Preferences {
  public:
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static std::string GetString(const std::string& key, const std::string& def = {});
    static void SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int def = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float def = 0);
    static void SetFloat(const std::string& key, float value);
    // Hands the whole store to the record writer now (it returns before the bytes are on disk).
    static void Save();
    // Hands pending changes over if any (the frame loop calls it); while the file is failing they
    // wait for its next retry.
    static void FlushIfDirty();
    // The last write of the file failed and a retry waits.
    static bool SaveFailing();
    // Waits for the writes handed over so far, then forgets the in-memory copy so the next read loads
    // the file of the current persistent folder.
    static void Reload();
};

}  // namespace Engine
