/*
 * Answers whether a packaged file exists, first from a process-wide cache, otherwise from the
 * Android activity or the file system. The cache and both Java handles are function-local statics,
 * built on first use and guarded by one mutex. Public entry points take that mutex and then use
 * the Locked helpers, which expect it to be held already.
 */
#include "Launch/PackAssetsHelper.h"

#include <filesystem>
#include <optional>

#include "platform/engine/Application.h"
#include "platform/java/HostActivity.h"

namespace {

std::optional<Java::JavaClass>& LumoPlayerHandle() {
    static std::optional<Java::JavaClass> handle;
    return handle;
}

std::optional<Java::JavaObject>& ActivityHandle() {
    static std::optional<Java::JavaObject> handle;
    return handle;
}

}  // namespace

std::mutex& PackAssetsHelper::Lock() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, bool>& PackAssetsHelper::CacheData() {
    static std::unordered_map<std::string, bool> cache = [] {
        std::unordered_map<std::string, bool> m;
        m.reserve(1000);
        return m;
    }();
    return cache;
}

PackAssetsHelper::Where PackAssetsHelper::Where::OfApplication() {
    return {Engine::Application::platform(), Engine::Application::readOnlyDataFolder()};
}

// Calls CurrentActivityLocked because CurrentActivity would lock the non-recursive mutex a second
// time. The cache is filled only once the query has returned, so a query that throws leaves no
// entry and the next call asks again.
bool PackAssetsHelper::FileExists(const std::string& filePath, const Where& where) {
    std::lock_guard lock(Lock());
    auto& cache = CacheData();
    if (auto it = cache.find(filePath); it != cache.end()) return it->second;
    bool exists;
    if (where.platform == Engine::AppPlatform::Android)
        exists = CurrentActivityLocked().Call<bool>("CheckAssetExist", filePath);
    else
        exists = FileInReadOnlyFolder(filePath, where.readOnlyDataFolder);
    cache.emplace(filePath, exists);
    return exists;
}

Java::JavaClass PackAssetsHelper::LumoPlayerClass() {
    std::lock_guard lock(Lock());
    return LumoPlayerClassLocked();
}

Java::JavaObject PackAssetsHelper::CurrentActivity() {
    std::lock_guard lock(Lock());
    return CurrentActivityLocked();
}

Java::JavaClass PackAssetsHelper::LumoPlayerClassLocked() {
    auto& handle = LumoPlayerHandle();
    if (!handle) handle = Java::HostActivity::HolderClass();
    return *handle;
}

Java::JavaObject PackAssetsHelper::CurrentActivityLocked() {
    auto& handle = ActivityHandle();
    if (!handle) {
        // The result is dropped: the call is there to fill the class handle before the activity is
        // fetched.
        LumoPlayerClassLocked();
        handle = Java::HostActivity::Current();
    }
    return *handle;
}

void PackAssetsHelper::ClearCache() {
    std::lock_guard lock(Lock());
    CacheData().clear();
    LumoPlayerHandle().reset();
    ActivityHandle().reset();
}

bool PackAssetsHelper::FileInReadOnlyFolder(const std::string& filePath, const std::string& folder) {
    namespace fs = std::filesystem;
    if (filePath.empty()) return false;
    fs::path rel(filePath);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    fs::path full = (root / rel).lexically_normal();
    // Compared component by component, not as text: with root /app/data, the path "../data2/x"
    // becomes /app/data2/x, which begins with the same characters but differs at data2, so it is
    // refused.
    auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end()) return false;
    // Directories and missing files give false; with the error code argument a failed lookup does
    // not throw.
    return fs::is_regular_file(full, ec);
}
