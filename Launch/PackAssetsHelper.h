#pragma once
// Whether a file ships inside the application package (relative to its read-only data folder), for
// the asset-bundle manager's built-in-file query. On Android the host's current activity answers
// through its "CheckAssetExist" (the activity found in the class-level field "currentActivity" of the
// host's activity holder class); elsewhere the read-only data folder itself answers. Answers are kept
// for the life of the process, so each path is asked once.
//
// Threads: the query is asked on any thread (Assets::IQueryServices: the listing thread of a
// downloader, and the main thread when one pack's count is asked now). The answers and the two
// handles sit behind one lock, held across the native call, so a path is asked once even when two
// threads want it together. FileExists(filePath, where) reads nothing of the main thread: `where`
// is taken on the main thread (Where::OfApplication) by whoever lends the query; FileExists(filePath)
// takes it itself and so is for the main thread.
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/engine/Application.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaObject.h"

class PackAssetsHelper final {
  public:
    PackAssetsHelper() = delete;

    // What the answer depends on of the application: its platform and read-only data folder.
    struct Where {
        Engine::AppPlatform platform = Engine::AppPlatform::Desktop;
        std::string readOnlyDataFolder;
        // Main thread: the application's facts now.
        static Where OfApplication();
    };

    // Throws Java::JavaError when the Android query fails (no activity, no such method, a Java
    // exception); nothing is cached then. A path that would leave the read-only data folder (absolute,
    // or climbing out with "..") is not in the package: false. Any thread.
    static bool FileExists(const std::string& filePath, const Where& where);
    // The same for the application as it is now. Main thread.
    static bool FileExists(const std::string& filePath) {
        return FileExists(filePath, Where::OfApplication());
    }

    // Android: the host's activity holder class, found on first use. Any thread.
    static Java::JavaClass LumoPlayerClass();
    // Android: the host's current activity, read from the holder class on first use. Any thread.
    static Java::JavaObject CurrentActivity();

    // Tests: forgets the answers and the handles. Any thread.
    static void ClearCache();

  private:
    static std::mutex& Lock();  // guards the answers and the handles
    static std::unordered_map<std::string, bool>& CacheData();
    static Java::JavaClass LumoPlayerClassLocked();
    static Java::JavaObject CurrentActivityLocked();
    static bool FileInReadOnlyFolder(const std::string& filePath, const std::string& folder);
};
