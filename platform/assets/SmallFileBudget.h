#pragma once
// The memory budget of the small files that a download keeps in memory while they arrive (then
// checks in one piece and writes once): at most kFileBytes each, at most kBudgetBytes held across
// files at any time. A Hold reserves one file's bytes and holds them; the reservation ends with it.
// Owned by the DownloadWorker; the network thread takes holds and hashing threads end them, so
// the budget must outlive every Hold. Any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Assets {

class SmallFileBudget {
  public:
    static constexpr uint64_t kFileBytes = 1 << 20;
    static constexpr uint64_t kBudgetBytes = 16 << 20;

    // The bytes of one small file as they arrive; `bytes` is reserved (not zeroed) for the size.
    class Hold {
      public:
        // `extra` bytes are counted besides, for what the file's bytes are decoded into.
        Hold(std::atomic<uint64_t>& used, size_t size, size_t extra = 0)
            : used_(used), reserved_(size + extra) {
            used_.fetch_add(reserved_, std::memory_order_relaxed);
            bytes.reserve(size);
        }
        ~Hold() { used_.fetch_sub(reserved_, std::memory_order_relaxed); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        std::vector<uint8_t> bytes;

      private:
        std::atomic<uint64_t>& used_;
        size_t reserved_;
    };

    // A hold for a file of `size` bytes when it is small and the budget has room, else null (the
    // file goes to disk as it comes); `decoded` bytes (at most kFileBytes), those of its plain form
    // when it is a compressed frame or a delta, are counted too. Network thread.
    std::unique_ptr<Hold> TryHold(uint64_t size, uint64_t decoded = 0) {
        if (size == 0 || size > kFileBytes || decoded > kFileBytes ||
            used_.load(std::memory_order_relaxed) + size + decoded > kBudgetBytes)
            return nullptr;
        return std::make_unique<Hold>(used_, static_cast<size_t>(size), static_cast<size_t>(decoded));
    }
    // Bytes held now.
    uint64_t Used() const { return used_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> used_{0};
};

}  // namespace Assets
