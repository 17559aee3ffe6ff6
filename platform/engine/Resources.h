#pragma once
// Built-in resources by path: JSON files under the built-in resources folder ("<root>/<path>.json").
// Load<T> reads a data asset once and hands out the same object until it is unloaded. Main thread.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/DataAsset.h"
#include "platform/engine/Log.h"
#include "platform/engine/Record.h"

namespace Engine {

class Resources {
  public:
    static void SetRoot(std::filesystem::path root);
    static const std::filesystem::path& root();
    // Whether a relative name stays inside the root: not absolute and never climbing out with "..".
    static bool IsInside(const std::filesystem::path& relative);
    // The resource's JSON, or nullopt when there is no such resource. A resource that exists but is
    // not valid JSON is logged as an error and reads as absent.
    static std::optional<Json> LoadJson(const std::string& path);
    // Serves the resource at `path` from `file` instead of the root (the host's --settings option).
    static void MapFile(const std::string& path, std::filesystem::path file);

    template <class T>
        requires std::is_base_of_v<DataAsset, T>
    static std::shared_ptr<T> Load(const std::string& path) {
        auto& cache = Cache();
        if (auto it = cache.find(path); it != cache.end() && !it->second->IsDestroyed())
            if (auto t = std::dynamic_pointer_cast<T>(it->second)) return t;
        auto j = LoadJson(path);
        if (!j) return nullptr;
        auto asset = std::make_shared<T>();
        try {
            FromJson(*j, *asset);
        } catch (const RecordError& e) {
            Log::Error("Resources: " + path + ": " + e.what());
            return nullptr;
        }
        asset->setName(path);
        cache[path] = asset;
        return asset;
    }

    // Releases a loaded asset: holders see it as destroyed, and the next Load reads it again.
    static void UnloadAsset(const std::shared_ptr<DataAsset>& asset);
    static void UnloadAll();
    // How many times a resource file was read (tests use it to see what was looked up).
    static int ReadCount(const std::string& path);

  private:
    static std::map<std::string, std::shared_ptr<DataAsset>>& Cache();
};

}  // namespace Engine
