#pragma once
// Bytes with an inaccessible page right before or right after them, for fuzzing code that ASan
// does not see into (the system's zstd library): a read or write one byte outside the bytes, on
// the guarded side, faults at once. Each fuzz input checks both sides with two buffers. Owns its
// mapping; one thread.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>

class GuardedBuffer {
  public:
    enum class Side { Before, After };
    GuardedBuffer(size_t size, Side guarded) : size_(size) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t pages = (size + page - 1) / page;
        length_ = (pages + 2) * page;
        void* p = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) __builtin_trap();
        base_ = static_cast<uint8_t*>(p);
        if (pages && mprotect(base_ + page, pages * page, PROT_READ | PROT_WRITE) != 0) __builtin_trap();
        data_ = guarded == Side::Before ? base_ + page : base_ + page + pages * page - size;
    }
    GuardedBuffer(std::span<const uint8_t> bytes, Side guarded) : GuardedBuffer(bytes.size(), guarded) {
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBuffer() { munmap(base_, length_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::span<uint8_t> bytes() { return {data_, size_}; }

  private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0, length_ = 0;
};
