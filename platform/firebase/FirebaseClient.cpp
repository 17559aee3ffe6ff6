/*
 * Keeps one process-wide backend handle and fills it on first use.
 */
#include "platform/firebase/FirebaseClient.h"

#include <filesystem>

#include "platform/engine/Application.h"
#include "platform/firebase/DesktopFirebaseBackend.h"

namespace Firebase {
namespace {
std::shared_ptr<IFirebaseBackend>& Current() {
    static std::shared_ptr<IFirebaseBackend> b;
    return b;
}
}  // namespace

std::shared_ptr<IFirebaseBackend> FirebaseClient::Backend() {
    auto& b = Current();
    // An empty handle is the only sign that no backend is chosen, so this also runs after
    // SetBackend(nullptr); a missing configuration file just means default settings.
    if (!b) b = DesktopFirebaseBackend::Create(DesktopFirebaseConfig::Load(DefaultConfigPath()));
    return b;
}

void FirebaseClient::SetBackend(std::shared_ptr<IFirebaseBackend> backend) {
    Current() = std::move(backend);
}

std::string FirebaseClient::DefaultConfigPath() {
    return (std::filesystem::path(Engine::Application::persistentDataFolder()) / "firebase" / "desktop.json")
        .string();
}

}  // namespace Firebase
