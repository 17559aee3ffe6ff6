/*
 * Holds the one backend handle of the process in a function-local static that the getter and
 * setter share. The default backend is created on demand.
 */
#include "platform/facebook/FacebookClient.h"

#include <filesystem>

#include "platform/engine/Application.h"
#include "platform/facebook/DesktopFacebookBackend.h"

namespace Facebook {
namespace {
std::shared_ptr<IFacebookBackend>& Current() {
    static std::shared_ptr<IFacebookBackend> b;
    return b;
}
}  // namespace

std::shared_ptr<IFacebookBackend> FacebookClient::Backend() {
    auto& b = Current();
    // Runs again after SetBackend(nullptr), so the configuration file is then read afresh.
    if (!b) b = std::make_shared<DesktopFacebookBackend>(DesktopFacebookConfig::Load(DefaultConfigPath()));
    return b;
}

void FacebookClient::SetBackend(std::shared_ptr<IFacebookBackend> backend) {
    Current() = std::move(backend);
}

std::string FacebookClient::DefaultConfigPath() {
    return (std::filesystem::path(Engine::Application::persistentDataFolder()) / "facebook" / "desktop.json")
        .string();
}

}  // namespace Facebook
