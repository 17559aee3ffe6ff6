#pragma once
// The application's answer to "does this file ship inside the application package?". The host
// play mode asks it before counting a bundle as missing. Lent by the application at package
// initialisation and kept by the package (shared: it may outlive the package while a listing runs).
//
// Threads: any. The helper thread that lists what a downloader must fetch asks it (so that a frame
// never waits on a whole patch's queries), and the thread that calls
// ResourcePackage::CountMissingNow asks it there (the main thread, for the few bundles of one
// pack). The asset layer makes one call at a time, across all its packages. An implementation
// therefore reads no main-thread state unguarded: what it needs of the application it takes when
// it is made. An exception it throws fails the listing (DownloaderOperation::ListingError) or
// reaches the caller of CountMissingNow; it is never taken for "not built in".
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
