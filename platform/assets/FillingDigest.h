#pragma once
// The SHA-256 of a buffer, taken on a helper thread while the buffer is being filled: the filling
// thread tells how much of it is final (Filled), the helper hashes up to there and waits for more,
// and Finish gives the digest once all of it has been hashed. Reading a large asset and hashing it
// then take the time of the slower of the two rather than of both.
//
// The buffer must stay in place, and its filled part unchanged, until Finish has returned or the
// object is destroyed (which stops the helper and waits for it). Filled and Finish are for the one
// thread that fills the buffer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "platform/engine/Sha256.h"

namespace Assets {

class FillingDigest {
  public:
    explicit FillingDigest(std::span<const uint8_t> buffer);
    ~FillingDigest();
    FillingDigest(const FillingDigest&) = delete;
    FillingDigest& operator=(const FillingDigest&) = delete;

    // Bytes [0, bytes) of the buffer are final.
    void Filled(size_t bytes);
    // The digest of the whole buffer. REQUIRES: Filled(size of the buffer) was called.
    Engine::Sha256::Digest Finish();

  private:
    void Hash();

    const std::span<const uint8_t> buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t filled_ = 0;                // guarded by mutex_
    bool stopping_ = false;            // guarded by mutex_
    Engine::Sha256::Digest digest_{};  // written by the helper before it ends
    std::thread helper_;
};

}  // namespace Assets
