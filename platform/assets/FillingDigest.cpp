/*
 * Hashes a buffer on a helper thread while another thread fills it: the filled count and a stop
 * flag cross over under the mutex, and joining the helper hands the digest back.
 */
#include "platform/assets/FillingDigest.h"

#include "platform/assets/HelperThreads.h"

namespace Assets {

FillingDigest::FillingDigest(std::span<const uint8_t> buffer)
    : buffer_(buffer), helper_([this] { Hash(); }) {}

FillingDigest::~FillingDigest() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    if (helper_.joinable()) helper_.join();
}

void FillingDigest::Filled(size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        filled_ = std::min(bytes, buffer_.size());
    }
    changed_.notify_one();
}

Engine::Sha256::Digest FillingDigest::Finish() {
    helper_.join();
    return digest_;
}

void FillingDigest::Hash() {
    HelperThreads::NameThisThread("assets-digest");
    Engine::Sha256 sha;
    size_t hashed = 0;
    while (hashed < buffer_.size()) {
        size_t upTo = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return filled_ > hashed || stopping_; });
            if (filled_ == hashed) return;  // stopped before the buffer was filled
            upTo = filled_;
        }
        // Hashed outside the lock, so the filling thread need not wait for it: with 1024 bytes
        // hashed and 4096 filled, this takes the 3072 between.
        sha.Update(buffer_.data() + hashed, upTo - hashed);
        hashed = upTo;
    }
    digest_ = sha.Final();
}

}  // namespace Assets
