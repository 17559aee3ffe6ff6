#pragma once
// Application facts that the platform reports, settable by the host and by tests, and the
// requests the game can make of the platform (open an address, quit). Main thread.
#include <string>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/engine/TypeName.h"

namespace Engine {

enum class AppPlatform { Desktop = 13, Android = 11, IOS = 8, Windows = 2, MacOS = 1 };
enum class Reachability { None = 0, Carrier = 1, LocalArea = 2 };
enum class SystemLanguage {
    Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7,
    Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15,
    Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22,
    Korean = 23, Latvian = 24, Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29,
    Russian = 30, SerboCroatian = 31, Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36,
    Turkish = 37, Ukrainian = 38, Vietnamese = 39, ChineseSimplified = 40, ChineseTraditional = 41,
    Hindi = 42, Unknown = 43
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

    // Requests the platform to open an address outside the application; recorded and announced.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& openedURLs();
    static Event<const std::string&>& urlOpened();
    // Requests the application to end after the current frame.
    static void Quit();
    static bool isQuitRequested();

    // Back to the facts of a new process (tests).
    static void Reset();
};

}  // namespace Engine

QOR_ENUM_NAMES(Engine::AppPlatform, "AppPlatform", {Engine::AppPlatform::Desktop, "Desktop"},
               {Engine::AppPlatform::Android, "Android"}, {Engine::AppPlatform::IOS, "IOS"},
               {Engine::AppPlatform::Windows, "Windows"}, {Engine::AppPlatform::MacOS, "MacOS"})
