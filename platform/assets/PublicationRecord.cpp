/*
 * Keeps the highest publication number across two in-memory values and the cache's record, under
 * one mutex. Save shows the order: Stage writes the candidate, Accept compares again and commits
 * or discards it, then SyncRoot follows a commit.
 */
#include "platform/assets/PublicationRecord.h"

#include <algorithm>

namespace Assets {

PublicationRecord::PublicationRecord(CacheStore cache) : cache_(std::move(cache)) {}

void PublicationRecord::RaiseFloor(uint64_t n) {
    std::lock_guard lock(mutex_);
    floor_ = std::max(floor_, n);
}

uint64_t PublicationRecord::Highest() const {
    std::lock_guard lock(mutex_);
    return std::max({floor_, accepted_, cache_.LoadHighestPublication()});
}

std::filesystem::path PublicationRecord::Stage(uint64_t n) const {
    {
        std::lock_guard lock(mutex_);
        // floor_ is left out, so a number below the floor can still be recorded.
        if (n <= std::max(accepted_, cache_.LoadHighestPublication())) return {};
    }
    // Written and synced outside the lock: the main thread's Accept never waits on the disk.
    return cache_.StagePublication(n);
}

bool PublicationRecord::Accept(uint64_t n, const std::filesystem::path& staged) {
    std::lock_guard lock(mutex_);
    bool higher = n > std::max(accepted_, cache_.LoadHighestPublication());
    // Raised only after the comparison: done first, n could never be higher and nothing would be
    // committed.
    accepted_ = std::max(accepted_, n);
    if (staged.empty()) return false;
    if (!higher) {
        CacheStore::DiscardStaged(staged);
        return false;
    }
    cache_.CommitPublication(staged);
    return true;
}

void PublicationRecord::Save(uint64_t n) {
    auto staged = Stage(n);
    if (Accept(n, staged)) cache_.SyncRoot();
}

}  // namespace Assets
