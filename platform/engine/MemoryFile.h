#pragma once
// An anonymous memory file of a fixed size (no path on disk): written piece by piece, then sealed,
// after which nobody (this process included) can change, grow or shrink it. Its bytes are read
// through a read-only mapping, from the start (what is written shows there at once). It lets a
// large asset be read once into the very pages that the code runtime later hands to the dynamic
// loader.
//
// Owned through shared_ptr by whoever holds its bytes (a raw file handle, the code runtime); the
// mapping and the descriptor go with the last owner. Write and Seal are for one thread at a time;
// the bytes written may be read from any thread.
#include <cstdint>
#include <memory>
#include <span>

namespace Engine {

class MemoryFile {
  public:
    // A file of `size` bytes (all zero); `name` shows in the process's file list. Throws
    // std::system_error when the system refuses.
    static std::shared_ptr<MemoryFile> Create(const char* name, size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Writes `piece` at `offset`. REQUIRES: !sealed(), and the piece lies inside the file. Throws
    // std::system_error when the system refuses.
    void Write(size_t offset, std::span<const uint8_t> piece);
    // Seals the file against writing, growing, shrinking and further seals. Throws
    // std::system_error when the system refuses.
    void Seal();
    bool sealed() const { return sealed_; }
    // The bytes, through a read-only mapping; valid while this object lives.
    std::span<const uint8_t> bytes() const { return {map_, size_}; }
    size_t size() const { return size_; }
    // The descriptor, open until this object goes.
    int fd() const { return fd_; }

  private:
    MemoryFile(int fd, const uint8_t* map, size_t size) : fd_(fd), map_(map), size_(size) {}
    int fd_;
    const uint8_t* map_;
    size_t size_;
    bool sealed_ = false;
};

}  // namespace Engine
