#pragma once
// Whether a file ships inside the application package (relative to its read-only data folder), for
// the asset-bundle manager's built-in-file query. On Android the host's current activity answers
// through its "CheckAssetExist" (the activity found in the class-level field "currentActivity" of the
// host's activity holder class); elsewhere the read-only data folder itself answers. Answers are kept
// for the life of the process, so each path is asked once.
//
// Main thread only (the manager asks from there); the cache has no lock.
#include <string>
#include <unordered_map>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaObject.h"

class PackAssetsHelper final {
  public:
    PackAssetsHelper() = delete;

    // Throws Java::JavaError when the Android query fails (no activity, no such method, a Java
    // exception); nothing is cached then. A path that would leave the read-only data folder (absolute,
    // or climbing out with "..") is not in the package: false.
    static bool FileExists(const std::string& filePath);

    // Android: the host's activity holder class, found on first use.
    static Java::JavaClass LumoPlayerClass();
    // Android: the host's current activity, read from the holder class on first use.
    static Java::JavaObject CurrentActivity();

    // Tests: forgets the answers and the handles.
    static void ClearCache();

  private:
    static std::unordered_map<std::string, bool>& CacheData();
    static bool FileInReadOnlyFolder(const std::string& filePath);
};
