/*
 * Leaves loading and path resolving to the engine's shared ConfigFile helper, supplying only the
 * record type and baseFolder.
 */
#include "platform/firebase/DesktopFirebaseConfig.h"

#include "platform/engine/ConfigFile.h"

namespace Firebase {

DesktopFirebaseConfig DesktopFirebaseConfig::Load(const std::string& path) {
    return Engine::ConfigFile::Load<DesktopFirebaseConfig>(path);
}

std::string DesktopFirebaseConfig::Resolve(const std::string& path) const {
    return Engine::ConfigFile::Resolve(baseFolder, path);
}

}  // namespace Firebase
