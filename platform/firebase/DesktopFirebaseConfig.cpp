#include "platform/firebase/DesktopFirebaseConfig.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Firebase {

DesktopFirebaseConfig DesktopFirebaseConfig::Load(const std::string& path) {
    DesktopFirebaseConfig c;
    std::filesystem::path p(path);
    c.baseFolder = p.parent_path().string();
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) return c;
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        c.loadError = "cannot read " + path;
        return c;
    }
    try {
        Engine::FromJson(Engine::Json::parse(text.str()), c);
    } catch (const std::exception& e) {
        DesktopFirebaseConfig d;
        d.baseFolder = c.baseFolder;
        d.loadError = path + ": " + e.what();
        return d;
    }
    return c;
}

std::string DesktopFirebaseConfig::Resolve(const std::string& path) const {
    if (path.empty()) return {};
    std::filesystem::path p(path);
    if (p.is_absolute() || baseFolder.empty()) return p.string();
    return (std::filesystem::path(baseFolder) / p).string();
}

}  // namespace Firebase
