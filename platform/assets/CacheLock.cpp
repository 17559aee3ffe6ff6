/*
 * Takes an exclusive flock on the cache's lock file and ties it to an object whose destructor
 * closes the descriptor. Acquire tries without blocking and polls until it gets the lock,
 * keepWaiting declines or a real error throws.
 */
#include "platform/assets/CacheLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/assets/AssetError.h"

namespace Assets {

std::unique_ptr<CacheLock> CacheLock::Acquire(const std::filesystem::path& root,
                                              const std::function<bool()>& keepWaiting,
                                              const std::function<void()>& onWait) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    const std::string path = (root / "lock").string();
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, and with
    // it the lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw AssetError("cannot open the cache lock " + path + ": " + std::strerror(errno));
    bool told = false;
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<CacheLock>(new CacheLock(fd));
        // Kept at once, since close() may change errno before the message is built.
        int why = errno;
        if (why == EINTR) continue;
        if (why != EWOULDBLOCK) {
            ::close(fd);
            throw AssetError("cannot lock the cache " + path + ": " + std::strerror(why));
        }
        // Polled rather than blocked on, so that a shutdown meanwhile ends the wait.
        if (!keepWaiting()) {
            ::close(fd);
            return nullptr;
        }
        if (!told && onWait) onWait();
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The lock file stays on disk: were it deleted, a newcomer could lock a fresh file at the same
// path while another process still holds the old one.
CacheLock::~CacheLock() {
    ::close(fd_);  // releases the lock
}

}  // namespace Assets
