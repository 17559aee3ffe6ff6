#include "platform/assets/BundleBuilder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/assets/ZstdDecoder.h"
#include "platform/engine/Hex.h"

namespace Assets {

namespace {
// Mapped pages are handed back every this many bytes of output (and of a base while it is hashed),
// which bounds what a build keeps resident whatever the bundle's size.
constexpr uint64_t kTrimBytes = 8 << 20;
// The decoder is given the transfer bytes in slices of this size, so that the output between two
// trims stays near kTrimBytes even where a few bytes of a delta give megabytes (a block of 128 KiB
// that repeats its base can take about ten bytes: a slice gives at most some 13 MiB).
constexpr size_t kSliceBytes = 1 << 10;

AssetStatus IoError(const std::string& what, const std::string& path) {
    return AssetStatus::Error(errno == ENOSPC ? AssetErrorKind::NoSpace : AssetErrorKind::Io,
                              "cannot " + what + " " + path + ": " + std::strerror(errno));
}

void Unmap(const void* p, uint64_t size) {
    if (p && size) ::munmap(const_cast<void*>(p), static_cast<size_t>(size));
}

// Returns a mapping's pages to the kernel; reading them again maps them again from the page cache.
void ReturnPages(const void* p, uint64_t size) {
    uint64_t whole = size & ~uint64_t(::sysconf(_SC_PAGESIZE) - 1);
    if (p && whole) ::madvise(const_cast<void*>(p), static_cast<size_t>(whole), MADV_DONTNEED);
}

}  // namespace

AssetStatus BundleBuilder::Start(Plan plan, std::unique_ptr<BundleBuilder>& out) {
    // Unlinked first: an earlier attempt's mapping of the old file (a dropped hashing job may
    // still be writing it) must never see this file shrink under it.
    ::unlink(plan.output.c_str());
    int fd = ::open(plan.output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return IoError("write", plan.output);
    out.reset(new BundleBuilder(std::move(plan), fd));
    return {};
}

BundleBuilder::BundleBuilder(Plan plan, int fd) : plan_(std::move(plan)), fd_(fd) {}

BundleBuilder::~BundleBuilder() {
    decoder_.reset();
    Close();
}

void BundleBuilder::Close() {
    Unmap(out_, plan_.size);
    out_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

AssetStatus BundleBuilder::Prepare() {
    prepared_ = true;
    std::span<const uint8_t> reference;
    if (!plan_.base.empty()) {
        // A base that is gone or no longer hashes right cannot be built on: the whole bundle is
        // fetched instead, so this is not the transfer's fault.
        if (auto s = MappedFile::Open(plan_.base, base_); !s)
            return AssetStatus::Error(AssetErrorKind::Missing, "the base of the delta of " + plan_.what +
                                                                   " is not usable: " + s.message());
        reference = base_.bytes();
        if (reference.size() != plan_.baseSize)
            return AssetStatus::Error(AssetErrorKind::Missing,
                                      "the base " + plan_.base + " of the delta of " + plan_.what +
                                          " holds " + std::to_string(reference.size()) +
                                          " bytes, not the manifest's " + std::to_string(plan_.baseSize));
        Engine::Sha256 sha;
        for (uint64_t at = 0; at < reference.size(); at += kTrimBytes) {
            uint64_t n = std::min<uint64_t>(kTrimBytes, reference.size() - at);
            sha.Update(reference.data() + at, static_cast<size_t>(n));
            ReturnPages(reference.data() + at, n);
        }
        if (sha.Final() != plan_.baseSha256)
            return AssetStatus::Error(AssetErrorKind::Missing, "the base " + plan_.base +
                                                                   " of the delta of " + plan_.what +
                                                                   " does not match its SHA-256 " +
                                                                   Engine::Hex::Encode(plan_.baseSha256));
    }
    if (plan_.size > 0) {
        // Space taken now, so that writing through the mapping can never meet a full disk.
        if (int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(plan_.size)); rc != 0) {
            errno = rc;
            return IoError("write", plan_.output);
        }
        void* p =
            ::mmap(nullptr, static_cast<size_t>(plan_.size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) return IoError("map", plan_.output);
        out_ = static_cast<uint8_t*>(p);
    }
    decoder_ = std::make_unique<ZstdDecoder>(plan_.size, reference, ZstdDecoder::kMaxWindowLog, plan_.what,
                                             std::span<uint8_t>(out_, plan_.size));
    return {};
}

void BundleBuilder::HashOutput() {
    uint64_t made = decoder_->produced();
    if (made > hashed_) sha_.Update(out_ + hashed_, static_cast<size_t>(made - hashed_));
    hashed_ = made;
}

void BundleBuilder::Trim() {
    if (hashed_ - trimmedAt_ < kTrimBytes) return;
    trimmedAt_ = hashed_;
    ReturnPages(out_, hashed_);
    if (!base_.bytes().empty()) ReturnPages(base_.bytes().data(), base_.bytes().size());
}

AssetStatus BundleBuilder::Feed(std::span<const uint8_t> bytes) {
    if (!failed_) return failed_;
    if (!prepared_)
        if (auto s = Prepare(); !s) return failed_ = s;
    while (!bytes.empty()) {
        auto slice = bytes.first(std::min(bytes.size(), kSliceBytes));
        size_t before = slice.size();
        if (auto s = decoder_->DecodeWhole(slice); !s) return failed_ = s;
        size_t taken = before - slice.size();
        bytes = bytes.subspan(taken);
        HashOutput();
        Trim();
        if (taken == 0 && !bytes.empty())
            return failed_ = AssetStatus::Error(AssetErrorKind::Damaged, plan_.what + " does not decompress");
    }
    return {};
}

AssetStatus BundleBuilder::Finish() {
    if (!failed_) return failed_;
    if (!prepared_)
        if (auto s = Prepare(); !s) return failed_ = s;
    if (auto s = decoder_->Finish(); !s) return failed_ = s;
    HashOutput();
    if (hashed_ != plan_.size || sha_.Final() != plan_.sha256)
        return failed_ =
                   AssetStatus::Error(AssetErrorKind::Damaged,
                                      plan_.what + " does not decompress to the manifest's size and SHA-256");
    decoder_.reset();
    Unmap(out_, plan_.size);
    out_ = nullptr;
    // Write errors of the mapped pages may show at close.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return failed_ = IoError("write", plan_.output);
    return {};
}

AssetStatus BundleBuilder::BuildInMemory(const Plan& plan, std::span<const uint8_t> transfer,
                                         std::vector<uint8_t>& plain) {
    MappedFile base;
    std::span<const uint8_t> reference;
    if (!plan.base.empty()) {
        if (auto s = MappedFile::Open(plan.base, base); !s)
            return AssetStatus::Error(AssetErrorKind::Missing, "the base of the delta of " + plan.what +
                                                                   " is not usable: " + s.message());
        reference = base.bytes();
        if (reference.size() != plan.baseSize || Engine::Sha256::Of(reference) != plan.baseSha256)
            return AssetStatus::Error(AssetErrorKind::Missing, "the base " + plan.base + " of the delta of " +
                                                                   plan.what +
                                                                   " does not match its manifest entry");
    }
    plain.resize(static_cast<size_t>(plan.size));
    ZstdDecoder decoder(plan.size, reference, ZstdDecoder::kMaxWindowLog, plan.what, plain);
    if (auto s = decoder.DecodeWhole(transfer); !s) return s;
    if (auto s = decoder.Finish(); !s) return s;
    if (decoder.produced() != plan.size || Engine::Sha256::Of(plain) != plan.sha256)
        return AssetStatus::Error(AssetErrorKind::Damaged,
                                  plan.what + " does not decompress to the manifest's size and SHA-256");
    return {};
}

}  // namespace Assets
