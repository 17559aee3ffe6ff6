/*
 * Computes SHA-256 digests through an OpenSSL digest context held behind Impl. The constructor
 * allocates and starts the context, Update feeds it, and Final reads the digest and restarts it.
 * Of and OfFile each run that sequence on a local hasher, OfFile reading in blocks of up to 1 MiB.
 */
#include "platform/engine/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Engine {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : impl_(new Impl) {
    impl_->ctx = EVP_MD_CTX_new();
    if (!impl_->ctx) throw std::runtime_error("SHA-256: out of memory");
    Reset();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(impl_->ctx);
    delete impl_;
}

void Sha256::Reset() {
    if (EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256: init failed");
}

void Sha256::Update(const void* data, size_t size) {
    if (size) EVP_DigestUpdate(impl_->ctx, data, size);
}

Sha256::Digest Sha256::Final() {
    Digest d{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(impl_->ctx, d.data(), &n);
    Reset();
    return d;
}

Sha256::Digest Sha256::Of(std::span<const uint8_t> bytes) {
    Sha256 h;
    h.Update(bytes);
    return h.Final();
}

Sha256::Digest Sha256::OfFile(const std::filesystem::path& path, uint64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    Sha256 h;
    std::vector<uint8_t> buf(1 << 20);
    uint64_t left = limit;
    while (left > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        ssize_t n = ::read(fd, buf.data(), want);
        // A signal interrupted the read before it gave any bytes, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(e));
        }
        if (n == 0) break;
        h.Update(buf.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
    }
    ::close(fd);
    // With the default limit, end of file is the normal end. With limit 100 and a 60-byte file,
    // left is 40 and this throws.
    if (limit != UINT64_MAX && left != 0)
        throw std::runtime_error("cannot read " + path.string() + ": file is shorter than expected");
    return h.Final();
}

}  // namespace Engine
