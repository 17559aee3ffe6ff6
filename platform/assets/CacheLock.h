#pragma once
// One process per package cache: an advisory lock (flock) on <cache root>/lock. A package in host
// mode takes it while it initialises, before it reads or writes anything in the cache, and holds
// it until AssetSystem::Shutdown (or process exit, which releases it too). A second launcher on the same data
// folder therefore waits at its initialisation until the first one has ended, instead of writing the same
// partial downloads at the same time. The lock is per open file (flock), so two packages of one process on
// one folder exclude each other too. Taken on a helper thread (it may wait); the object may be destroyed on
// any thread.
#include <filesystem>
#include <functional>
#include <memory>

namespace Assets {

class CacheLock {
  public:
    // Takes the lock of the cache at `root` (created when missing). When another process holds it,
    // calls onWait once and tries again every 100 ms for as long as keepWaiting() says so; null
    // when it gave up. Throws AssetError when the lock file cannot be opened or locked.
    static std::unique_ptr<CacheLock> Acquire(const std::filesystem::path& root,
                                              const std::function<bool()>& keepWaiting,
                                              const std::function<void()>& onWait);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

  private:
    explicit CacheLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace Assets
