/*
 * Loads whole files or byte ranges into memory and writes buffers out, looping until short
 * transfers and interrupted calls are made good. Methods that open a descriptor close it on each
 * return path, while WriteAll leaves its descriptor to the caller. ReadBytes turns the status of
 * TryReadBytes into an exception, and LinkUnnamed fills its nameless file through WriteAll before
 * giving it a name.
 */
#include "platform/assets/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/assets/AssetError.h"

namespace Assets {

AssetStatus Files::TryReadBytes(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    auto fail = [&](const std::string& why) {
        return AssetStatus::Error(AssetErrorKind::Io, "cannot read " + path.string() + ": " + why);
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    // A directory also opens with O_RDONLY, so the type is checked before st_size is taken as the
    // number of bytes to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // The size is fixed here: bytes appended later are not read, and an empty file skips the loop
    // and succeeds. On a failure further down, out keeps its partly filled contents.
    out.assign(static_cast<size_t>(st.st_size), 0);
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first because close may overwrite it.
            int e = errno;
            ::close(fd);
            return fail(n == 0 ? "file shrank while read" : std::strerror(e));
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return {};
}

AssetStatus Files::TryReadRange(const std::filesystem::path& path, uint64_t offset, uint64_t size,
                                std::vector<uint8_t>& out) {
    auto fail = [&](const std::string& why) {
        return AssetStatus::Error(AssetErrorKind::Io, "cannot read " + path.string() + ": " + why);
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    out.assign(static_cast<size_t>(size), 0);
    size_t done = 0;
    while (done < out.size()) {
        // For offset 100 and size 50, a first read of 20 bytes is followed by a request for 30 at
        // offset 120.
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            return fail(n == 0 ? "the file ends before the bytes asked for" : std::strerror(e));
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return {};
}

std::vector<uint8_t> Files::ReadBytes(const std::filesystem::path& path) {
    std::vector<uint8_t> out;
    TryReadBytes(path, out).ThrowIfError();
    return out;
}

bool Files::IsFileOfSize(const std::string& path, uint64_t size) {
    struct stat st {};
    // stat follows symbolic links, so a link to a fitting file counts; a missing path gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
}

bool Files::WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool Files::LinkUnnamed(const std::string& path, std::span<const uint8_t> bytes) {
#ifdef O_TMPFILE
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = path.substr(0, slash);
    // The file is made in the target's folder because a hard link cannot cross file systems.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        // The /proc entry is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
        // itself. Unlike a rename, linkat fails when the name exists and replaces nothing.
        ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // Written data errors can show at close: the file is then removed again.
    if (::close(fd) != 0 && ok) {
        ::unlink(path.c_str());
        ok = false;
    }
    // If the write or the link failed, the file never got a name and vanished with the close.
    return ok;
#else
    (void)path;
    (void)bytes;
    return false;
#endif
}

}  // namespace Assets
