#pragma once
// The application's answer to "does this file ship inside the application package?". The host
// play mode asks it before counting a bundle as missing. Lent by the application at package
// initialisation and kept by the package. It is called from the helper thread that lists what a
// downloader must fetch (so that a frame never waits on it), one call at a time, never on the main
// thread: an implementation must not touch main-thread state.
#include <string>

namespace Assets {

class IQueryServices {
  public:
    virtual ~IQueryServices() = default;
    // fileName is relative to the built-in folder (AssetSystem::BuiltinFolderName()), e.g.
    // "DefaultPackage/bundles/ui/main_<sha256 hex>".
    virtual bool QueryPackAssets(const std::string& fileName) = 0;
};

}  // namespace Assets
