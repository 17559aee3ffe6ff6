#pragma once
// Whether the cache holds anything that a manifest does not use, found ahead on a helper thread when
// the package takes that manifest into use, so that a clean-up with nothing to remove (every start
// that downloads nothing) ends in the call that starts it instead of a frame later, when a helper
// thread's answer would reach the main thread. The answer holds for that manifest only as long as
// nothing writes into the cache files of another manifest: the package drops the check when it
// starts work that may (a version request, which may fetch ahead, content preparation, a
// downloader for another manifest). Started and asked on the main thread; the helper thread shares
// only the check's own state.
#include <memory>
#include <mutex>

#include "platform/assets/CacheStore.h"
#include "platform/assets/PackageManifest.h"

namespace Assets {

class UnusedCacheCheck {
  public:
    static std::shared_ptr<UnusedCacheCheck> Start(const CacheStore& cache,
                                                   std::shared_ptr<const PackageManifest> manifest);
    // True once the check has ended and found nothing that `manifest` (the one it was started for)
    // does not use; false while it runs, when it found something, failed, or is for another manifest.
    bool FoundNothingFor(const PackageManifest* manifest) const;
    // Whether the check has ended (tests).
    bool Settled() const;

  private:
    std::shared_ptr<const PackageManifest> manifest_;  // held, so its address names it alone
    mutable std::mutex mutex_;
    bool settled_ = false, nothing_ = false;
};

}  // namespace Assets
