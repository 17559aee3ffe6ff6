/*
 * Reads and writes a file at an explicit position_ with pread and pwrite, so the descriptor's own
 * offset plays no part. Small reads pass through buffer_, large ones go straight to the caller,
 * and writes skip the buffer. Read, Write and Seek must keep position_ and the buffer window in
 * step, since a refill starts at position_. Open runs once from either constructor, and after
 * Close the stream can neither read nor write.
 */
#include "platform/assets/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/assets/AssetError.h"

namespace Assets {

namespace {
// Call this right after the failing system call, before another one changes errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw AssetError(what + " " + path + ": " + std::strerror(errno));
}
}  // namespace

// A bufferSize of 0 or less becomes 1; with one byte of buffer, every non-empty read takes the
// direct path in Read.
FileStream::FileStream(const std::string& path, FileMode mode, FileAccess access, FileShare, int bufferSize,
                       bool)
    : path_(path), buffer_(static_cast<size_t>(bufferSize > 0 ? bufferSize : 1)) {
    Open(mode, access);
}

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path), buffer_(4096) {
    Open(mode, mode == FileMode::Open     ? FileAccess::Read
               : mode == FileMode::Append ? FileAccess::Write
                                          : FileAccess::ReadWrite);
}

void FileStream::Open(FileMode mode, FileAccess access) {
    access_ = access;
    int flags = O_CLOEXEC;
    flags |= access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    switch (mode) {
        case FileMode::CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
        case FileMode::Create:
            flags |= O_CREAT | O_TRUNC;
            break;
        case FileMode::Open:
            break;
        case FileMode::OpenOrCreate:
            flags |= O_CREAT;
            break;
        case FileMode::Truncate:
            flags |= O_TRUNC;
            break;
        case FileMode::Append:
            flags |= O_CREAT;
            break;
    }
    // Checked before the open, because O_TRUNC or O_CREAT would otherwise already have changed the
    // disk when the mode is refused.
    if (access == FileAccess::Read && mode != FileMode::Open && mode != FileMode::OpenOrCreate)
        throw AssetError("cannot open " + path_ + ": this mode needs write access");
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) Fail("cannot open", path_);
    // O_APPEND is not set: Append only starts position_ at the end, and a later Seek moves where
    // the next write lands.
    if (mode == FileMode::Append) position_ = Seek(0, SeekOrigin::End);
}

FileStream::~FileStream() {
    Close();
}

void FileStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second Close, such as the destructor's, do nothing.
    fd_ = -1;
}

bool FileStream::CanRead() const {
    return fd_ >= 0 && access_ != FileAccess::Write;
}
bool FileStream::CanWrite() const {
    return fd_ >= 0 && access_ != FileAccess::Read;
}

int FileStream::Read(std::span<uint8_t> array, int offset, int count) {
    // The sign tests come first, since a negative int cast to size_t would turn huge. Offset 4
    // with count 8 in an array of 10 gives 12 > 10 and is refused.
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > array.size())
        throw AssetError("read of " + path_ + ": the slice does not fit in the array");
    if (!CanRead()) throw AssetError("read of " + path_ + ": the stream is not open for reading");
    size_t done = 0, want = static_cast<size_t>(count);
    while (done < want) {
        // What is left of a large read goes straight into the caller's array: through the buffer
        // it would only be copied once more.
        if (bufPos_ == bufEnd_ && want - done >= buffer_.size()) {
            ssize_t n = ::pread(fd_, array.data() + offset + done, want - done, position_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("cannot read", path_);
            // End of file is no error: the loop stops and the caller gets the bytes gathered so
            // far, perhaps 0.
            if (n == 0) break;
            done += static_cast<size_t>(n);
            position_ += n;
            continue;
        }
        if (bufPos_ == bufEnd_) {
            ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), position_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("cannot read", path_);
            if (n == 0) break;
            bufPos_ = 0;
            bufEnd_ = static_cast<size_t>(n);
        }
        // With a 4096-byte buffer, a first read of 100 fills it and leaves 3996. A following read
        // of 5000 takes those 3996, then refills for the last 1004, as that is less than a full
        // buffer.
        size_t take = std::min(want - done, bufEnd_ - bufPos_);
        std::memcpy(array.data() + offset + done, buffer_.data() + bufPos_, take);
        bufPos_ += take;
        done += take;
        // position_ moves along with bufPos_, so once the buffer is drained it is exactly where
        // the next pread must start.
        position_ += static_cast<int64_t>(take);
    }
    return static_cast<int>(done);
}

void FileStream::Write(std::span<const uint8_t> array, int offset, int count) {
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > array.size())
        throw AssetError("write of " + path_ + ": the slice does not fit in the array");
    if (!CanWrite()) throw AssetError("write of " + path_ + ": the stream is not open for writing");
    // The buffered bytes may be the ones about to be overwritten, so they are dropped and the next
    // read fetches them again.
    bufPos_ = bufEnd_ = 0;
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
        ssize_t n = ::pwrite(fd_, array.data() + offset + done, static_cast<size_t>(count) - done, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("cannot write", path_);
        done += static_cast<size_t>(n);
        position_ += n;
    }
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    // In a file of 100 bytes, offset -10 from End gives position 90. A position past the end is
    // accepted, and a read there returns 0.
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Length();
    if (base + offset < 0) throw AssetError("seek of " + path_ + " before the start of the file");
    position_ = base + offset;
    bufPos_ = bufEnd_ = 0;
    return position_;
}

int64_t FileStream::Length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) Fail("cannot stat", path_);
    return st.st_size;
}

void FileStream::Flush() {
    // Write leaves nothing in the process to push out, so this only asks the system to bring the
    // data to the device; a closed or read-only stream is left alone.
    if (fd_ >= 0 && CanWrite() && ::fsync(fd_) != 0) Fail("cannot flush", path_);
}

}  // namespace Assets
