#include "platform/facebook/DesktopFacebookConfig.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Facebook {

DesktopFacebookConfig DesktopFacebookConfig::Load(const std::string& path) {
    DesktopFacebookConfig c;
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
        DesktopFacebookConfig d;
        d.baseFolder = c.baseFolder;
        d.loadError = path + ": " + e.what();
        return d;
    }
    return c;
}

std::string DesktopFacebookConfig::Resolve(const std::string& path) const {
    if (path.empty()) return {};
    std::filesystem::path p(path);
    if (p.is_absolute() || baseFolder.empty()) return p.string();
    return (std::filesystem::path(baseFolder) / p).string();
}

}  // namespace Facebook
