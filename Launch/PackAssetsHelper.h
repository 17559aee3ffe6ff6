#pragma once
// Whether a file ships inside the application package, asked by the asset-bundle manager's
// built-in-file query. Answers are cached per path for the life of the process, so each path is
// looked up once. On platforms other than Android the read-only data folder is looked at; a path
// that is absolute or climbs out of that folder is never looked up and answers false. Class-level
// members only; main thread only (the cache has no lock).
#include <string>
#include <unordered_map>

class PackAssetsHelper {
  public:
    PackAssetsHelper() = delete;

    // filePath is relative to the package's read-only data folder.
    static bool FileExists(const std::string& filePath);

    // Tests: forget the cached answers.
    static void ClearCache();

  private:
    static bool LookUp(const std::string& filePath);
    static std::unordered_map<std::string, bool>& _cacheData();
};
