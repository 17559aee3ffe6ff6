/*
 * Replaces a file's contents through a uniquely named sibling, and reads whole files back. Write
 * runs Stage, Commit and SyncFolder in that order, so the bytes are flushed before the rename
 * shows them and the folder is flushed after it. No state is kept between calls: the path that
 * Stage returns is the only link, and its holder passes it to Commit or Discard.
 */
#include "platform/engine/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace Engine {
namespace {
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& p, int err) {
    throw std::runtime_error(what + " " + p.string() + ": " + std::strerror(err));
}
}  // namespace

void AtomicFile::Write(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    Commit(Stage(path, bytes, mode), path);
    SyncFolder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

std::filesystem::path AtomicFile::Stage(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned mode) {
    auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    // An error here is not reported; if the folder is still missing, the open below fails and
    // gives the reason.
    std::filesystem::create_directories(dir, ec);
    // A name of its own: two writers of the same file never share a temporary file.
    std::random_device rd;
    std::filesystem::path tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        // For "a.json" this gives ".a.json.tmp" and a number below 1000000. O_EXCL refuses a taken
        // name, and only that refusal (EEXIST) leads to another try.
        tmp = dir / (StagedPrefix(path) + std::to_string(rd() % 1000000));
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) Fail("cannot create", tmp, errno);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may be partial: with 10 bytes left and 4 taken, p advances by 4 and 6 remain.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, since close and unlink may overwrite errno.
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            Fail("cannot write", tmp, e);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        Fail("cannot flush", tmp, e);
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        Fail("cannot close", tmp, e);
    }
    return tmp;
}

void AtomicFile::Commit(const std::filesystem::path& staged, const std::filesystem::path& path) {
    if (::rename(staged.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(staged.c_str());
        Fail("cannot replace", path, e);
    }
}

void AtomicFile::SyncFolder(const std::filesystem::path& folder) {
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string AtomicFile::StagedPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + ".tmp";
}

void AtomicFile::Discard(const std::filesystem::path& staged) noexcept {
    ::unlink(staged.c_str());
}

std::string AtomicFile::Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::ostringstream ss;
    // An empty file sets failbit on ss, not badbit on in, so it reads as an empty string.
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return ss.str();
}

}  // namespace Engine
