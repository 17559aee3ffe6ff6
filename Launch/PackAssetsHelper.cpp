#include "Launch/PackAssetsHelper.h"

#include <filesystem>

#include "platform/engine/Application.h"

std::unordered_map<std::string, bool>& PackAssetsHelper::_cacheData() {
    static auto* cache = [] {
        auto* m = new std::unordered_map<std::string, bool>();
        m->reserve(1000);
        return m;
    }();
    return *cache;
}

bool PackAssetsHelper::FileExists(const std::string& filePath) {
    auto& cache = _cacheData();
    if (auto it = cache.find(filePath); it != cache.end()) return it->second;
    bool exists = LookUp(filePath);
    cache.emplace(filePath, exists);
    return exists;
}

void PackAssetsHelper::ClearCache() { _cacheData().clear(); }

bool PackAssetsHelper::LookUp(const std::string& filePath) {
    std::filesystem::path relative(filePath);
    if (filePath.empty() || relative.is_absolute()) return false;
    for (const auto& part : relative)
        if (part == "..") return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(Engine::Application::readOnlyDataFolder()) / relative, ec);
}
