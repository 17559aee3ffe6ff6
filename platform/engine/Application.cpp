#include "platform/engine/Application.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"

namespace Engine {
namespace {
struct Facts {
    std::string version = "1.0.0";
    std::string identifier = "com.example.game";
    AppPlatform platform = AppPlatform::Desktop;
    SystemLanguage language = SystemLanguage::English;
    std::string persistent = ".";
    std::string streaming = ".";
    Reachability reach = Reachability::LocalArea;
    bool background = false;
    int fps = -1;
    bool quit = false;
    std::vector<std::string> opened;
};
Facts& F() {
    static auto* f = new Facts();
    return *f;
}
Event<const std::string&>& Opened() {
    static auto* e = new Event<const std::string&>();
    return *e;
}
}  // namespace

std::string Application::version() { return F().version; }
void Application::setVersion(std::string v) { F().version = std::move(v); }
std::string Application::identifier() { return F().identifier; }
void Application::setIdentifier(std::string id) { F().identifier = std::move(id); }
AppPlatform Application::platform() { return F().platform; }
void Application::setPlatform(AppPlatform p) { F().platform = p; }
SystemLanguage Application::systemLanguage() { return F().language; }
void Application::setSystemLanguage(SystemLanguage l) { F().language = l; }
std::string Application::persistentDataFolder() { return F().persistent; }
void Application::setPersistentDataFolder(std::string p) { F().persistent = std::move(p); }
std::string Application::readOnlyDataFolder() { return F().streaming; }
void Application::setReadOnlyDataFolder(std::string p) { F().streaming = std::move(p); }
Reachability Application::reachability() { return F().reach; }
void Application::setReachability(Reachability r) { F().reach = r; }
bool Application::runInBackground() { return F().background; }
void Application::setRunInBackground(bool on) { F().background = on; }
int Application::frameRate() { return F().fps; }
void Application::setFrameRate(int fps) { F().fps = fps; }
bool Application::isAuthoringTool() { return false; }

void Application::OpenURL(const std::string& url) {
    F().opened.push_back(url);
    Trace::Write("open_url", {{"url", url}});
    Opened().Invoke(url);
}
const std::vector<std::string>& Application::openedURLs() { return F().opened; }
Event<const std::string&>& Application::urlOpened() { return Opened(); }

void Application::Quit() {
    if (!F().quit) Trace::Write("quit_requested");
    F().quit = true;
    Runtime::Get().RequestQuit();
}
bool Application::isQuitRequested() { return F().quit; }

void Application::Reset() {
    F() = Facts{};
    Opened().Clear();
}

}  // namespace Engine
