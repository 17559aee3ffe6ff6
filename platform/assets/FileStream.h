#pragma once
// The platform's file stream: a file opened by path with a mode and an access, read and written
// through array slices, positioned with Seek. Bundle streams of the application's decryption
// service derive from it and override Read. Owned by whoever opened it; one thread at a time.
// Errors throw AssetError with the path and the system's reason.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Assets {

enum class FileMode { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };
enum class FileAccess { Read = 1, Write = 2, ReadWrite = 3 };
// Sharing is advisory on this platform: files are never locked against other readers or writers.
enum class FileShare { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4 };
enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class FileStream {
  public:
    // bufferSize is the size of the read buffer (at least 1); useAsync is accepted and has no effect.
    FileStream(const std::string& path, FileMode mode, FileAccess access, FileShare share, int bufferSize,
               bool useAsync);
    // Open reads, Append writes, every other mode reads and writes.
    FileStream(const std::string& path, FileMode mode);
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads at most count bytes into array[offset, offset + count); returns the number read, 0 at
    // the end of the file. Throws AssetError when the slice does not fit in the array.
    virtual int Read(std::span<uint8_t> array, int offset, int count);
    virtual void Write(std::span<const uint8_t> array, int offset, int count);
    int64_t Seek(int64_t offset, SeekOrigin origin);
    int64_t Position() const { return position_; }
    void SetPosition(int64_t p) { Seek(p, SeekOrigin::Begin); }
    int64_t Length() const;
    void Flush();
    void Close();
    bool CanRead() const;
    bool CanWrite() const;
    const std::string& Name() const { return path_; }

  private:
    void Open(FileMode mode, FileAccess access);
    std::string path_;
    int fd_ = -1;
    FileAccess access_ = FileAccess::Read;
    int64_t position_ = 0;
    // Read buffer: bytes [bufPos_, bufEnd_) of buffer_ are the file's bytes at position_.
    std::vector<uint8_t> buffer_;
    size_t bufPos_ = 0, bufEnd_ = 0;
};

}  // namespace Assets
