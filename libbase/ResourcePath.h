#pragma once
// Folder paths and URLs for local files and for the read-only data shipped with the application.
// The values are set by the first use after each engine start (Engine::Runtime reset), from the
// engine's folders; the four path fields may be reassigned by the game. Main thread only.
//
// localPath: the engine's persistent data folder + "/", except on Windows desktop players and in
//            the editor: the folder "LocalOutput" (created when missing) in the application data
//            folder (the folder that holds the read-only data folder) + "/".
// rawPath:   the engine's read-only data folder + "/" (the engine already reports the platform's
//            packaged-data folder there); rawUrl: "jar:file://" on Android, else "file://", + rawPath.
#include <string>

namespace Qor::LocalData {

class ResourcePath {
  public:
    static const std::string& FashionDir();   // "Fashion/"
    static const std::string& VFXDir();       // "VFX/"
    static const std::string& JSONDir();      // "JSON/"
    static const std::string& AnimatorDir();  // "Animator/"

    // The asset-folder prefix of the game's shared scene-object templates.
    static constexpr const char* CommonTemplateDir = "Assets/GameRes/Templates/";

    static std::string& localPath();
    static std::string& localUrl();
    static std::string& rawPath();
    static std::string& rawUrl();

    // Computes the values again from the engine's folders now (the next use would otherwise keep them).
    static void Refresh();
};

}  // namespace Qor::LocalData
