#pragma once
// The rule that the publication number of the version files a device takes never goes down, kept
// in one place for one package cache: the highest number accepted, in memory for this run and in
// <cache root>/publication for the next. Every path that takes a version file into use (the
// manifest update on the main thread, its search and the update work done ahead on helper
// threads) accepts its number here, and this is the one place that commits the record file: the
// compare and the commit happen under one lock, so two acceptances at once cannot lower it.
// Created by the package's initialisation and shared (shared_ptr) by the package and the helper
// threads that work for it; it must outlive none of them. Any thread, as each method says.
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "platform/assets/CacheStore.h"

namespace Assets {

class PublicationRecord {
  public:
    explicit PublicationRecord(CacheStore cache);

    // Raises the floor: the built-in package's number, accepted by shipping it (never written).
    // Any thread.
    void RaiseFloor(uint64_t n);

    // The highest number accepted: the floor, what this run accepted, what the cache has recorded.
    // Any thread (reads a small file).
    uint64_t Highest() const;
    // Writes and syncs n as a staged record beside the file, to be given to Accept; empty when n is
    // not higher than what is recorded or was accepted (nothing to record). Not on the main thread. Throws
    // std::runtime_error.
    std::filesystem::path Stage(uint64_t n) const;
    // Accepts n. When it is higher than every number accepted so far, `staged` (from Stage(n); may
    // be empty) becomes the recorded file by one rename, which the main thread may do; otherwise
    // `staged` is removed. Never lowers the record. Returns whether the recorded file changed.
    // Throws std::runtime_error when the rename fails (the number still counts for this run).
    bool Accept(uint64_t n, const std::filesystem::path& staged);
    // Stage, Accept, and make the rename durable: helper threads. Throws std::runtime_error.
    void Save(uint64_t n);

  private:
    const CacheStore cache_;
    mutable std::mutex mutex_;
    uint64_t floor_ = 0;
    uint64_t accepted_ = 0;  // the highest this run accepted
};

}  // namespace Assets
