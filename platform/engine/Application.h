#pragma once
// Application facts that the platform reports, settable by the host and by tests, and the
// requests the game can make of the platform (open an address, quit). Main thread.
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/engine/TypeName.h"

namespace Engine {

// The running platform, in the engine's numbering (the desktop build is the Linux player).
enum class AppPlatform { Desktop = 13, Android = 11, IOS = 8, Windows = 2, MacOS = 1, WebPlayer = 17 };
enum class Reachability { None = 0, Carrier = 1, LocalArea = 2 };
enum class SystemLanguage {
    Afrikaans = 0,
    Arabic = 1,
    Basque = 2,
    Belarusian = 3,
    Bulgarian = 4,
    Catalan = 5,
    Chinese = 6,
    Czech = 7,
    Danish = 8,
    Dutch = 9,
    English = 10,
    Estonian = 11,
    Faroese = 12,
    Finnish = 13,
    French = 14,
    German = 15,
    Greek = 16,
    Hebrew = 17,
    Hungarian = 18,
    Icelandic = 19,
    Indonesian = 20,
    Italian = 21,
    Japanese = 22,
    Korean = 23,
    Latvian = 24,
    Lithuanian = 25,
    Norwegian = 26,
    Polish = 27,
    Portuguese = 28,
    Romanian = 29,
    Russian = 30,
    SerboCroatian = 31,
    Slovak = 32,
    Slovenian = 33,
    Spanish = 34,
    Swedish = 35,
    Thai = 36,
    Turkish = 37,
    Ukrainian = 38,
    Vietnamese = 39,
    ChineseSimplified = 40,
    ChineseTraditional = 41,
    Hindi = 42,
    Unknown = 43
};

// Facts about the device the application runs on. The desktop defaults are read from the machine
// (DMI product name, uname, /proc/cpuinfo, /proc/meminfo); a phone host, the launcher's options and
// tests set them. Sizes in megabytes, frequencies in MHz, the screen in pixels and dots per inch.
struct DeviceFacts {
    std::string deviceModel;
    std::string operatingSystem;
    std::string processorType;
    int processorCount = 0;
    int processorFrequency = 0;
    int systemMemorySize = 0;
    std::string graphicsDeviceName;
    std::string graphicsDeviceVendor;
    int graphicsMemorySize = 0;
    // Empty means "the id kept in the preference store" (see Application::deviceUniqueIdentifier).
    std::string deviceUniqueIdentifier;
    int screenWidth = 0;
    int screenHeight = 0;
    float screenDpi = 0;

    // The facts of this machine, read below `root` ("/" normally; tests hand a folder with a
    // proc/cpuinfo, proc/meminfo and sys/class/dmi/id/product_name of their own). What cannot be read
    // keeps a neutral value (empty text, 0); the screen defaults to 1920x1080 at 96 dpi, the graphics
    // device to "Null Device" (no renderer).
    static DeviceFacts ReadFromMachine(const std::string& root = "/");
};

class Application {
  public:
    static std::string version();
    static void setVersion(std::string v);
    static std::string identifier();
    static void setIdentifier(std::string id);
    static AppPlatform platform();
    static void setPlatform(AppPlatform p);
    static SystemLanguage systemLanguage();
    static void setSystemLanguage(SystemLanguage l);
    static std::string persistentDataFolder();
    static void setPersistentDataFolder(std::string p);
    // The read-only data folder shipped inside the application package.
    static std::string readOnlyDataFolder();
    static void setReadOnlyDataFolder(std::string p);
    static Reachability reachability();
    static void setReachability(Reachability r);
    static bool runInBackground();
    static void setRunInBackground(bool on);
    static int frameRate();
    static void setFrameRate(int fps);
    static bool isAuthoringTool();

    // Device facts; the first read on the desktop takes them from the machine.
    static const DeviceFacts& device();
    static void setDevice(DeviceFacts facts);
    // A unique id of this installation on this device: the one set in the facts, else the one kept
    // in the preference store under kDeviceIdKey, else a new random one (32 hex digits) that is stored
    // there at once, so it survives restarts. Main thread (it may write preferences).
    static std::string deviceUniqueIdentifier();
    static constexpr const char* kDeviceIdKey = "qor.deviceUniqueIdentifier";
    // Every device fact as (name, text), in a fixed order, for reports (the launch event's device
    // information).
    static std::vector<std::pair<std::string, std::string>> DeviceProperties();

    // Requests the platform to open an address outside the application; recorded and announced.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& openedURLs();
    static Event<const std::string&>& urlOpened();
    // Requests the application to end after the current frame.
    static void Quit();
    static bool isQuitRequested();
    // The platform was asked to restart the application (the native SDK's restart request). A
    // device ends the process and starts it again; a host decides what it does (the desktop
    // launcher ends its run with a status of its own). Recorded, traced once.
    static void RequestRestart();
    static bool isRestartRequested();

    // Back to the facts of a new process (tests).
    static void Reset();
};

}  // namespace Engine

QOR_ENUM_NAMES(Engine::AppPlatform, "AppPlatform", {Engine::AppPlatform::Desktop, "Desktop"},
               {Engine::AppPlatform::Android, "Android"}, {Engine::AppPlatform::IOS, "IOS"},
               {Engine::AppPlatform::Windows, "Windows"}, {Engine::AppPlatform::MacOS, "MacOS"},
               {Engine::AppPlatform::WebPlayer, "WebPlayer"})
