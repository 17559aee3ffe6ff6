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

std::unordered_map<std::string, bool>& PackAssetsHelper::CacheData() {
    static std::unordered_map<std::string, bool> cache = [] {
        std::unordered_map<std::string, bool> m;
        m.reserve(1000);
        return m;
    }();
    return cache;
}

bool PackAssetsHelper::FileExists(const std::string& filePath) {
    auto& cache = CacheData();
    if (auto it = cache.find(filePath); it != cache.end()) return it->second;
    bool exists;
    if (Engine::Application::platform() == Engine::AppPlatform::Android)
        exists = CurrentActivity().Call<bool>("CheckAssetExist", filePath);
    else
        exists = FileInReadOnlyFolder(filePath);
    cache.emplace(filePath, exists);
    return exists;
}

Java::JavaClass PackAssetsHelper::LumoPlayerClass() {
    auto& handle = LumoPlayerHandle();
    if (!handle) handle = Java::HostActivity::HolderClass();
    return *handle;
}

Java::JavaObject PackAssetsHelper::CurrentActivity() {
    auto& handle = ActivityHandle();
    if (!handle) {
        LumoPlayerClass();
        handle = Java::HostActivity::Current();
    }
    return *handle;
}

void PackAssetsHelper::ClearCache() {
    CacheData().clear();
    LumoPlayerHandle().reset();
    ActivityHandle().reset();
}

bool PackAssetsHelper::FileInReadOnlyFolder(const std::string& filePath) {
    namespace fs = std::filesystem;
    if (filePath.empty()) return false;
    fs::path rel(filePath);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(Engine::Application::readOnlyDataFolder(), ec), ec);
    fs::path full = (root / rel).lexically_normal();
    auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end()) return false;
    return fs::is_regular_file(full, ec);
}
