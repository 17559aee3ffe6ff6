/*
 * Loads the desktop backend's settings through Engine::ConfigFile and resolves paths against the
 * folder remembered in baseFolder.
 */
#include "platform/facebook/DesktopFacebookConfig.h"

#include "platform/engine/ConfigFile.h"

namespace Facebook {

DesktopFacebookConfig DesktopFacebookConfig::Load(const std::string& path) {
    return Engine::ConfigFile::Load<DesktopFacebookConfig>(path);
}

std::string DesktopFacebookConfig::Resolve(const std::string& path) const {
    return Engine::ConfigFile::Resolve(baseFolder, path);
}

}  // namespace Facebook
