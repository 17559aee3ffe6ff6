/*
 * Owns one read-only mapping of a regular file and unmaps it when the object is destroyed or
 * assigned over. Open builds the mapping in a local object and moves it into the caller's as its
 * last step, so the error returns never touch the caller's object. A move empties its source,
 * which leaves one owner to unmap each region.
 */
#include "platform/assets/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Assets {

MappedFile::~MappedFile() {
    Release();
}

MappedFile::MappedFile(MappedFile&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
    // Without this test a self-move would unmap the region and leave the object empty.
    if (this != &o) {
        Release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

void MappedFile::Release() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

AssetStatus MappedFile::Open(const std::filesystem::path& path, MappedFile& out) {
    auto fail = [&](const char* what) {
        return AssetStatus::Error(AssetErrorKind::Io, std::string("cannot ") + what + " " + path.string() +
                                                          ": " + std::strerror(errno));
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("open");
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // The message is built before the close, which may overwrite errno.
        auto s = fail("read");
        ::close(fd);
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return AssetStatus::Error(AssetErrorKind::Io, "cannot map " + path.string() + ": not a regular file");
    }
    MappedFile m;
    // mmap refuses a length of zero, so an empty file stays a null pointer with size 0, which
    // Release skips.
    if (st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            auto s = fail("map");
            ::close(fd);
            return s;
        }
        m.data_ = static_cast<const uint8_t*>(p);
        m.size_ = static_cast<size_t>(st.st_size);
    }
    ::close(fd);  // the mapping keeps the file
    out = std::move(m);
    return {};
}

}  // namespace Assets
