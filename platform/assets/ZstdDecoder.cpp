// The frame-header and window-size parts of zstd's API are in its advanced section; Debian's shared
// library exports them.
#define ZSTD_STATIC_LINKING_ONLY
#include "platform/assets/ZstdDecoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

namespace Assets {

ZstdDecoder::ZstdDecoder(uint64_t maxOutput, std::span<const uint8_t> reference, unsigned maxWindowLog,
                         std::string what)
    : dctx_(ZSTD_createDCtx()), maxOutput_(maxOutput), maxWindowLog_(maxWindowLog), what_(std::move(what)) {
    if (!dctx_) {
        failed_ = true;
        return;
    }
    maxWindowLog_ = std::clamp<unsigned>(maxWindowLog_, ZSTD_WINDOWLOG_MIN, ZSTD_WINDOWLOG_MAX);
    size_t rc = ZSTD_DCtx_setParameter(dctx_, ZSTD_d_windowLogMax, static_cast<int>(maxWindowLog_));
    // By reference (zstd keeps a pointer, for this one frame): the reference is not copied.
    if (!ZSTD_isError(rc) && !reference.empty())
        rc = ZSTD_DCtx_refPrefix(dctx_, reference.data(), reference.size());
    if (ZSTD_isError(rc)) failed_ = true;
}

ZstdDecoder::ZstdDecoder(uint64_t maxOutput, std::span<const uint8_t> reference, unsigned maxWindowLog,
                         std::string what, std::span<uint8_t> whole)
    : ZstdDecoder(std::min<uint64_t>(maxOutput, whole.size()), reference, maxWindowLog, std::move(what)) {
    whole_ = whole;
    if (!failed_ && ZSTD_isError(ZSTD_DCtx_setParameter(dctx_, ZSTD_d_stableOutBuffer, 1))) failed_ = true;
}

ZstdDecoder::~ZstdDecoder() {
    ZSTD_freeDCtx(dctx_);
}

size_t ZstdDecoder::memoryBytes() const {
    return ZSTD_sizeof_DCtx(dctx_) + piece_.capacity();
}

AssetStatus ZstdDecoder::Refuse(const std::string& why) {
    failed_ = true;
    return AssetStatus::Error(AssetErrorKind::Damaged, what_ + " " + why);
}

AssetStatus ZstdDecoder::CheckHeader(std::span<const uint8_t>& input) {
    size_t earlier = header_.size();
    size_t take = std::min(input.size(), size_t(ZSTD_FRAMEHEADERSIZE_MAX) - earlier);
    header_.insert(header_.end(), input.begin(), input.begin() + take);
    ZSTD_frameHeader h{};
    size_t rc = ZSTD_getFrameHeader(&h, header_.data(), header_.size());
    if (ZSTD_isError(rc)) return Refuse("is not a zstd frame");
    if (rc > 0) {
        // Still short of a whole header: keep these bytes and wait for more.
        input = input.subspan(take);
        return {};
    }
    if (h.frameType != ZSTD_frame) return Refuse("is not a zstd frame");
    if (h.windowSize > (uint64_t(1) << maxWindowLog_)) return Refuse("needs a larger window than allowed");
    if (h.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && h.frameContentSize > maxOutput_)
        return Refuse("decompresses to more than its signed length");
    headerChecked_ = true;
    // The bytes kept from earlier calls are less than a header, so zstd takes them all into its own
    // header buffer without giving anything; this call's bytes stay in `input` for the caller.
    ZSTD_inBuffer in{header_.data(), earlier, 0};
    // With a whole output, zstd holds every call to the buffer of its first.
    ZSTD_outBuffer out{whole_.data(), whole_.size(), 0};
    if (earlier) {
        size_t r = ZSTD_decompressStream(dctx_, &out, &in);
        if (ZSTD_isError(r) || in.pos != in.size) return Refuse("is not a zstd frame");
    }
    header_ = {};
    return {};
}

bool ZstdDecoder::ReadyToDecode(std::span<const uint8_t>& input, AssetStatus& status) {
    status = {};
    if (failed_) {
        status = AssetStatus::Error(AssetErrorKind::Damaged, what_ + " could not be decompressed");
        return false;
    }
    if (!headerChecked_) {
        status = CheckHeader(input);
        if (!status || !headerChecked_) return false;
    }
    if (frameLeft_ == 0) {
        if (!input.empty()) status = Refuse("has bytes after its frame");
        return false;
    }
    return true;
}

AssetStatus ZstdDecoder::Taken(std::span<const uint8_t>& input, size_t taken) {
    input = input.subspan(taken);
    if (frameLeft_ == 0 && !input.empty()) return Refuse("has bytes after its frame");
    return {};
}

AssetStatus ZstdDecoder::Decode(std::span<const uint8_t>& input, std::span<uint8_t> out, size_t& written) {
    if (AssetStatus s; !ReadyToDecode(input, s)) return s;
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    size_t at = 0;
    // Called even with no room left: the frame's last step (its checksum) gives no bytes.
    while (frameLeft_ != 0) {
        // Room for one byte beyond the cap at most, so a frame that gives more is seen without
        // writing much of it.
        size_t room = static_cast<size_t>(std::min<uint64_t>(out.size() - at, maxOutput_ - produced_ + 1));
        ZSTD_outBuffer o{out.data() + at, room, 0};
        size_t before = in.pos;
        size_t rc = ZSTD_decompressStream(dctx_, &o, &in);
        if (ZSTD_isError(rc)) {
            input = input.subspan(in.pos);
            return Refuse(std::string("does not decompress: ") + ZSTD_getErrorName(rc));
        }
        frameLeft_ = rc;
        at += o.pos;
        produced_ += o.pos;
        written += o.pos;
        if (produced_ > maxOutput_) return Refuse("decompresses to more than its signed length");
        if (o.pos == 0 && in.pos == before) break;       // needs more input
        if (in.pos == in.size && o.pos < o.size) break;  // all taken, all given out
    }
    return Taken(input, in.pos);
}

AssetStatus ZstdDecoder::DecodeWhole(std::span<const uint8_t>& input) {
    if (AssetStatus s; !ReadyToDecode(input, s)) return s;
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer o{whole_.data(), whole_.size(), static_cast<size_t>(produced_)};
    while (frameLeft_ != 0) {
        size_t before = in.pos, made = o.pos;
        size_t rc = ZSTD_decompressStream(dctx_, &o, &in);
        produced_ = o.pos;
        if (ZSTD_isError(rc)) {
            input = input.subspan(in.pos);
            // The buffer is the signed length: a frame that needs more says so here.
            if (ZSTD_getErrorCode(rc) == ZSTD_error_dstSize_tooSmall)
                return Refuse("decompresses to more than its signed length");
            return Refuse(std::string("does not decompress: ") + ZSTD_getErrorName(rc));
        }
        frameLeft_ = rc;
        // A buffer larger than the cap does not lift it.
        if (produced_ > maxOutput_) return Refuse("decompresses to more than its signed length");
        if (in.pos == before && o.pos == made) break;  // needs more input
    }
    return Taken(input, in.pos);
}

AssetStatus ZstdDecoder::Feed(std::span<const uint8_t> input, const Sink& sink) {
    if (piece_.empty()) piece_.resize(kPieceBytes);
    for (;;) {
        size_t n = 0, before = input.size();
        if (auto s = Decode(input, piece_, n); !s) return s;
        if (n) {
            if (auto s = sink(std::span<const uint8_t>(piece_.data(), n)); !s) {
                failed_ = true;
                return s;
            }
        }
        // A piece not filled means zstd took all it could and gave out all it had.
        if (n < piece_.size() && input.empty()) return {};
        if (n == 0 && input.size() == before) return Refuse("does not decompress");
    }
}

AssetStatus ZstdDecoder::Finish() {
    if (failed_) return AssetStatus::Error(AssetErrorKind::Damaged, what_ + " could not be decompressed");
    if (!headerChecked_) return Refuse("ends before its frame does");
    if (frameLeft_ != 0) return Refuse("ends before its frame does");
    return {};
}

}  // namespace Assets
