/*
 * Keeps the application's facts, and the requests the game has made of the platform, in one
 * process-wide record that getters read and setters overwrite. Device facts are filled from the
 * machine on first read unless a host has set them, and the unique id falls back from those facts
 * to the preference store and then to a new random id. Opening an address, quitting and restarting
 * are recorded and traced here; carrying them out is left to listeners, the Runtime or the host.
 * Nothing is locked, so all of it belongs to one thread.
 */
#include "platform/engine/Application.h"

#include <openssl/rand.h>
#include <sys/utsname.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/engine/Hex.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"

namespace Engine {
namespace {
// The initializers are the state of a new process. Reset() assigns a fresh Facts, so a field added
// here with a default is reset without further code.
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
    bool restart = false;
    std::vector<std::string> opened;
    std::optional<DeviceFacts> device;  // unset: this machine's
};
// Never deleted, so destructors of other static objects can still read the facts while the process
// exits.
Facts& F() {
    static auto* f = new Facts();
    return *f;
}
// For " ab " b is 1 and e is 2, giving length 2. A text of blanks only has no b, and substr at
// npos would throw, hence the test.
std::string Trim(std::string v) {
    auto b = v.find_first_not_of(" \t\r\n");
    auto e = v.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
}

// A file that cannot be opened leaves the line empty, so callers see "" and can fall back.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

// The value of the first "key : value" line of a /proc text whose key is `key`.
std::optional<std::string> ProcValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The key is trimmed because /proc/cpuinfo pads its names with tabs before the colon. Only
        // the first colon splits, so a value may contain more of them.
        if (Trim(line.substr(0, colon)) == key) return Trim(line.substr(colon + 1));
    }
    return std::nullopt;
}

// Rounds to the nearest integer, "2894.56" giving 2895. A missing value, or one that std::stod
// rejects by throwing, gives 0.
int ToInt(const std::optional<std::string>& v, double scale = 1) {
    if (!v) return 0;
    try {
        return static_cast<int>(std::lround(std::stod(*v) * scale));
    } catch (const std::exception&) {
        return 0;
    }
}

// Reset() does not touch this copy, so a later device() gets the same reading without opening the
// files again.
const DeviceFacts& MachineFacts() {
    static const DeviceFacts facts = DeviceFacts::ReadFromMachine("/");  // read once per process
    return facts;
}

std::string NewDeviceId() {
    uint8_t bytes[16];
    // RAND_bytes returns 1 on success; otherwise std::random_device fills the bytes, so an id is
    // produced either way.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<uint8_t>(rd());
    }
    return Hex::Encode(bytes);
}

// Streaming prints a float without padding, 96 dpi as "96", where std::to_string would give
// "96.000000".
template <class T>
std::string Text(const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return v;
    else {
        std::ostringstream out;
        out << v;
        return out.str();
    }
}

Event<const std::string&>& Opened() {
    static auto* e = new Event<const std::string&>();
    return *e;
}
}  // namespace

std::string Application::version() {
    return F().version;
}
void Application::setVersion(std::string v) {
    F().version = std::move(v);
}
std::string Application::identifier() {
    return F().identifier;
}
void Application::setIdentifier(std::string id) {
    F().identifier = std::move(id);
}
AppPlatform Application::platform() {
    return F().platform;
}
void Application::setPlatform(AppPlatform p) {
    F().platform = p;
}
SystemLanguage Application::systemLanguage() {
    return F().language;
}
void Application::setSystemLanguage(SystemLanguage l) {
    F().language = l;
}
std::string Application::persistentDataFolder() {
    return F().persistent;
}
void Application::setPersistentDataFolder(std::string p) {
    F().persistent = std::move(p);
}
std::string Application::readOnlyDataFolder() {
    return F().streaming;
}
void Application::setReadOnlyDataFolder(std::string p) {
    F().streaming = std::move(p);
}
Reachability Application::reachability() {
    return F().reach;
}
void Application::setReachability(Reachability r) {
    F().reach = r;
}
bool Application::runInBackground() {
    return F().background;
}
void Application::setRunInBackground(bool on) {
    F().background = on;
}
int Application::frameRate() {
    return F().fps;
}
void Application::setFrameRate(int fps) {
    F().fps = fps;
}
bool Application::isAuthoringTool() {
    return false;
}

DeviceFacts DeviceFacts::ReadFromMachine(const std::string& root) {
    // An empty root stays empty, which makes the paths relative to the working directory; "/tmp/x"
    // becomes "/tmp/x/".
    std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    DeviceFacts f;
    f.deviceModel = FirstLine(base + "sys/class/dmi/id/product_name");
    utsname u{};
    if (::uname(&u) == 0) {
        // Machines without a DMI product name report their architecture as the model. uname does
        // not depend on root, so a test folder lacking that file still gets the real machine's
        // value.
        if (f.deviceModel.empty()) f.deviceModel = u.machine;
        f.operatingSystem = std::string(u.sysname) + " " + u.release + " " + u.machine;
    }
    f.processorType = ProcValue(base + "proc/cpuinfo", "model name").value_or("");
    f.processorFrequency = ToInt(ProcValue(base + "proc/cpuinfo", "cpu MHz"));
    // The standard allows 0 here when the count is unknown.
    f.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    // "MemTotal:  16318480 kB"
    auto mem = ProcValue(base + "proc/meminfo", "MemTotal");
    if (mem) mem = mem->substr(0, mem->find(' '));
    // /proc/meminfo counts in kB: 16318480 / 1024 is about 15936.02, stored as 15936 megabytes.
    f.systemMemorySize = ToInt(mem, 1.0 / 1024);
    f.graphicsDeviceName = "Null Device";
    f.screenWidth = 1920;
    f.screenHeight = 1080;
    f.screenDpi = 96;
    return f;
}

// The reference points into the shared record; do not keep it across Reset(), which empties the
// optional.
const DeviceFacts& Application::device() {
    auto& f = F();
    if (!f.device) f.device = MachineFacts();
    return *f.device;
}

void Application::setDevice(DeviceFacts facts) {
    F().device = std::move(facts);
}

// An id set in the facts is not written to the store, and a generated one is not copied into the
// facts, so without a set id every call reads the store.
std::string Application::deviceUniqueIdentifier() {
    const auto& d = device();
    if (!d.deviceUniqueIdentifier.empty()) return d.deviceUniqueIdentifier;
    std::string id = Preferences::GetString(kDeviceIdKey);
    if (id.empty()) {
        id = NewDeviceId();
        Preferences::SetString(kDeviceIdKey, id);
        Preferences::Save();
    }
    return id;
}

// The id comes from the method, not the field, so the row is filled even when the field is empty;
// this may create and save an id.
std::vector<std::pair<std::string, std::string>> Application::DeviceProperties() {
    const auto& d = device();
    return {
        {"deviceModel", d.deviceModel},
        {"deviceUniqueIdentifier", deviceUniqueIdentifier()},
        {"operatingSystem", d.operatingSystem},
        {"processorType", d.processorType},
        {"processorCount", Text(d.processorCount)},
        {"processorFrequency", Text(d.processorFrequency)},
        {"systemMemorySize", Text(d.systemMemorySize)},
        {"graphicsDeviceName", d.graphicsDeviceName},
        {"graphicsDeviceVendor", d.graphicsDeviceVendor},
        {"graphicsMemorySize", Text(d.graphicsMemorySize)},
        {"screenWidth", Text(d.screenWidth)},
        {"screenHeight", Text(d.screenHeight)},
        {"screenDpi", Text(d.screenDpi)},
    };
}

// Recorded before listeners run, so a listener already finds the address last in openedURLs().
void Application::OpenURL(const std::string& url) {
    F().opened.push_back(url);
    Trace::Write("url", {{"url", url}});
    Opened().Invoke(url);
}
const std::vector<std::string>& Application::openedURLs() {
    return F().opened;
}
Event<const std::string&>& Application::urlOpened() {
    return Opened();
}

// Only the first call is traced, but each call passes the request to the Runtime.
void Application::Quit() {
    if (!F().quit) Trace::Write("quit");
    F().quit = true;
    Runtime::Get().RequestQuit();
}
bool Application::isQuitRequested() {
    return F().quit;
}

// Only sets a flag; the host has to poll isRestartRequested() to act on it.
void Application::RequestRestart() {
    if (!F().restart) Trace::Write("restart");
    F().restart = true;
}
bool Application::isRestartRequested() {
    return F().restart;
}

// The event lives outside Facts and needs its own Clear(). Preferences and the Runtime are not
// touched, so a stored device id is found again afterwards.
void Application::Reset() {
    F() = Facts{};
    Opened().Clear();
}

}  // namespace Engine
