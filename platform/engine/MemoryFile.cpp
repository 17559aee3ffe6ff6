/*
 * Creates an anonymous file in memory, fills it with positioned writes and then seals it. Create
 * sizes the file and maps it once; Write goes through the descriptor, and as the mapping is shared
 * its bytes appear there without a remap. Seal comes after the last Write, since the kernel
 * refuses later ones. A refused step in any of the three throws std::system_error built from
 * errno.
 */
#include "platform/engine/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace Engine {

namespace {
// Reads errno, so nothing that could overwrite it may run between the failed call and this one.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor on the way out, keeping errno for the error that caused it.
class Closer {
  public:
    explicit Closer(int fd) : fd_(fd) {}
    ~Closer() {
        if (fd_ < 0) return;
        int e = errno;
        ::close(fd_);
        errno = e;
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};
}  // namespace

std::shared_ptr<MemoryFile> MemoryFile::Create(const char* name, size_t size) {
    int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) Fail("cannot create a memory file");
    Closer file(fd);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) Fail("cannot size a memory file");
    const uint8_t* map = nullptr;
    // mmap rejects a length of zero, so an empty file keeps a null map, which the destructor
    // skips.
    if (size != 0) {
        // Mapped through a descriptor opened for reading only: a shared mapping of a descriptor that
        // may write would count as writable and stop the write seal.
        int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (reader < 0) Fail("cannot open a memory file for reading");
        Closer readerCloser(reader);
        // The mapping stays valid after readerCloser closes the descriptor at the end of this
        // block.
        void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, reader, 0);
        if (m == MAP_FAILED) Fail("cannot map a memory file");
        map = static_cast<const uint8_t*>(m);
    }
    return std::shared_ptr<MemoryFile>(new MemoryFile(file.release(), map, size));
}

MemoryFile::~MemoryFile() {
    if (map_) ::munmap(const_cast<uint8_t*>(map_), size_);
    ::close(fd_);
}

void MemoryFile::Write(size_t offset, std::span<const uint8_t> piece) {
    size_t done = 0;
    // pwrite may take less than asked: of 10 bytes with 6 written, the next round writes 4 at
    // offset + 6.
    while (done < piece.size()) {
        ssize_t n =
            ::pwrite(fd_, piece.data() + done, piece.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO gives Fail a reason to report.
            if (n == 0) errno = EIO;
            Fail("cannot write a memory file");
        }
        done += static_cast<size_t>(n);
    }
}

void MemoryFile::Seal() {
    // F_SEAL_SEAL makes the kernel refuse further seals, so a repeated call must stop here.
    if (sealed_) return;
    if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        Fail("cannot seal a memory file");
    sealed_ = true;
}

}  // namespace Engine
