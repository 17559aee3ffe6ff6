#pragma once
// A bounded set of equal-sized byte buffers that are handed back and reused instead of freed: the
// network thread gathers a download's bytes in one, writes it out and passes it to a hashing
// thread, which hashes it where it lies and returns it. Reused buffers keep their pages, so the
// bytes pay for no page faults once the pool is warm. Any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Assets {

class ChunkPool : public std::enable_shared_from_this<ChunkPool> {
    struct Return {
        std::shared_ptr<ChunkPool> pool;
        void operator()(uint8_t* p) const { pool->Give(p); }
    };

  public:
    using Buffer = std::unique_ptr<uint8_t[], Return>;

    static std::shared_ptr<ChunkPool> Create(size_t chunkBytes, size_t maxChunks) {
        return std::shared_ptr<ChunkPool>(new ChunkPool(chunkBytes, maxChunks));
    }
    ~ChunkPool() {
        for (uint8_t* p : free_) delete[] p;
    }
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    size_t ChunkBytes() const { return chunkBytes_; }

    // A buffer of ChunkBytes() (its bytes are not cleared), or an empty one while maxChunks are out.
    Buffer Take() {
        uint8_t* p = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                p = free_.back();
                free_.pop_back();
            } else if (made_ < maxChunks_) {
                ++made_;
            } else {
                return Buffer(nullptr, Return{});
            }
        }
        if (!p) p = new uint8_t[chunkBytes_];  // default-initialised: not zeroed
        return Buffer(p, Return{shared_from_this()});
    }

    // Buffers made so far, out or free (tests).
    size_t Made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

  private:
    ChunkPool(size_t chunkBytes, size_t maxChunks) : chunkBytes_(chunkBytes), maxChunks_(maxChunks) {
        free_.reserve(maxChunks);
    }
    void Give(uint8_t* p) {
        std::lock_guard lock(mutex_);
        free_.push_back(p);
    }

    const size_t chunkBytes_;
    const size_t maxChunks_;
    mutable std::mutex mutex_;
    size_t made_ = 0;
    std::vector<uint8_t*> free_;
};

}  // namespace Assets
