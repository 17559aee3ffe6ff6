/*
 * Finds a resource's file, parses it and manages the cache that Load fills. LoadJson reads the
 * disk on each call; reuse happens only in Load, through Cache(). Unloading marks assets destroyed
 * before dropping them, so code still holding a pointer can tell. The maps and the root have no
 * locking.
 */
#include "platform/engine/Resources.h"

#include <fstream>
#include <map>
#include <sstream>

namespace Engine {
namespace {
std::filesystem::path& Root() {
    static auto* r = new std::filesystem::path("Resources");
    return *r;
}
std::map<std::string, int>& Reads() {
    static auto* m = new std::map<std::string, int>();
    return *m;
}
}  // namespace

std::map<std::string, std::shared_ptr<DataAsset>>& Resources::Cache() {
    static auto* c = new std::map<std::string, std::shared_ptr<DataAsset>>();
    return *c;
}

void Resources::SetRoot(std::filesystem::path root) {
    Root() = std::move(root);
    // Assets read from the old root must not be served for the new one.
    UnloadAll();
}

const std::filesystem::path& Resources::root() {
    return Root();
}

namespace {
std::map<std::string, std::filesystem::path>& Mapped() {
    static auto* m = new std::map<std::string, std::filesystem::path>();
    return *m;
}
}  // namespace

void Resources::MapFile(const std::string& path, std::filesystem::path file) {
    // An asset already cached under this path is still served by Load until it is unloaded.
    Mapped()[path] = std::move(file);
}

bool Resources::IsInside(const std::filesystem::path& relative) {
    if (relative.is_absolute()) return false;
    // Compares whole path parts: "a/../b" is refused although it would end inside, while "a..b"
    // passes.
    for (auto& part : relative)
        if (part == "..") return false;
    return true;
}

std::optional<Json> Resources::LoadJson(const std::string& path) {
    // Resource paths are relative names inside the root; anything that climbs out is not a resource.
    if (path.empty() || !IsInside(path)) return std::nullopt;
    auto mapped = Mapped().find(path);
    auto file = mapped != Mapped().end() ? mapped->second : Root() / (path + ".json");
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Counted once the file opens, so invalid JSON counts as a read and a missing file does not.
    Reads()[path]++;
    std::ostringstream ss;
    ss << in.rdbuf();
    try {
        return Json::parse(ss.str());
    } catch (const nlohmann::json::exception& e) {
        Log::Error("Resources: " + file.string() + " is not valid JSON: " + e.what());
        return std::nullopt;
    }
}

void Resources::UnloadAsset(const std::shared_ptr<DataAsset>& asset) {
    if (!asset) return;
    asset->MarkDestroyed();
    auto& c = Cache();
    // Matches the object, not its path: a Load of another type may have replaced the entry, and
    // that newer asset must stay.
    for (auto it = c.begin(); it != c.end();) {
        if (it->second == asset)
            it = c.erase(it);
        else
            ++it;
    }
}

void Resources::UnloadAll() {
    for (auto& [k, v] : Cache()) v->MarkDestroyed();
    Cache().clear();
    // Counts restart here, but MapFile's mappings stay in force.
    Reads().clear();
}

int Resources::ReadCount(const std::string& path) {
    auto it = Reads().find(path);
    return it == Reads().end() ? 0 : it->second;
}

}  // namespace Engine
