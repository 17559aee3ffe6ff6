/*
 * Asks the cache on a helper thread whether a manifest leaves anything unused, and keeps the
 * answer under a mutex for callers to read without waiting for the search.
 */
#include "platform/assets/UnusedCacheCheck.h"

#include "platform/assets/HelperThreads.h"

namespace Assets {

std::shared_ptr<UnusedCacheCheck> UnusedCacheCheck::Start(const CacheStore& cache,
                                                          std::shared_ptr<const PackageManifest> manifest) {
    auto check = std::make_shared<UnusedCacheCheck>();
    check->manifest_ = manifest;
    // The thread holds the check and its own copy of the cache object, so the caller may drop
    // either.
    HelperThreads::Start([check, cache, manifest = std::move(manifest)] {
        bool nothing = false;
        try {
            nothing = !cache.HasUnused(*manifest);
        } catch (...) {
            nothing = false;  // the clean-up itself runs and says what went wrong
        }
        // Locked only to publish, so readers never wait for the search.
        std::lock_guard lock(check->mutex_);
        check->settled_ = true;
        check->nothing_ = nothing;
    });
    return check;
}

bool UnusedCacheCheck::FoundNothingFor(const PackageManifest* manifest) const {
    std::lock_guard lock(mutex_);
    // Compares addresses, not contents: an equal manifest loaded separately gets false.
    return settled_ && nothing_ && manifest == manifest_.get();
}

bool UnusedCacheCheck::Settled() const {
    std::lock_guard lock(mutex_);
    return settled_;
}

}  // namespace Assets
