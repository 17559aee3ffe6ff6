// The frame-header and window-size parts of zstd's API are in its advanced section; Debian's shared
// library exports them.
#define ZSTD_STATIC_LINKING_ONLY
#include "platform/assets/ZstdEncoder.h"

#include <zstd.h>

#include <string>

#include "platform/assets/AssetError.h"

namespace Assets {

namespace {
// zstd returns sizes and error codes through the same size_t, so a result must pass here before it
// is used as a size.
void Check(size_t rc) {
    if (ZSTD_isError(rc)) throw AssetError(std::string("cannot compress: ") + ZSTD_getErrorName(rc));
}
}  // namespace

ZstdEncoder::ZstdEncoder(int level, unsigned workers)
    : cctx_(ZSTD_createCCtx()), level_(level), workers_(workers) {
    if (!cctx_) throw AssetError("cannot compress: out of memory");
}

ZstdEncoder::~ZstdEncoder() {
    ZSTD_freeCCtx(cctx_);
}

unsigned ZstdEncoder::WindowLogFor(uint64_t referenceSize, uint64_t targetSize) {
    uint64_t total = referenceSize + targetSize;
    // Doubles the window until the total fits: 100 MiB against 30 MiB is 130 MiB, more than 2^27
    // (128 MiB), so the answer is 28. A total beyond the largest window still gets
    // ZSTD_WINDOWLOG_MAX.
    unsigned log = ZSTD_WINDOWLOG_MIN;
    while (log < ZSTD_WINDOWLOG_MAX && (uint64_t(1) << log) < total) ++log;
    return log;
}

std::vector<uint8_t> ZstdEncoder::Encode(std::span<const uint8_t> target,
                                         std::span<const uint8_t> reference) {
    // Every parameter is set anew, so nothing of the previous call (its reference above all) remains.
    ZSTD_CCtx_reset(cctx_, ZSTD_reset_session_and_parameters);
    Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, level_));
    Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1));
    Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_contentSizeFlag, 1));
    if (workers_) Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_nbWorkers, static_cast<int>(workers_)));
    if (!reference.empty()) {
        // Checked first because WindowLogFor stops at the maximum instead of failing, which would
        // leave part of the reference out of reach.
        if (reference.size() + target.size() > (uint64_t(1) << ZSTD_WINDOWLOG_MAX))
            throw AssetError("cannot compress: reference and target exceed the largest window");
        Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_windowLog,
                                     static_cast<int>(WindowLogFor(reference.size(), target.size()))));
        Check(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_enableLongDistanceMatching, 1));
        // zstd keeps only a pointer, and for the next frame only, so the reference must stay
        // unchanged until ZSTD_compress2 returns.
        Check(ZSTD_CCtx_refPrefix(cctx_, reference.data(), reference.size()));
    }
    // Worst-case room, so one call can finish the frame even when the target does not compress.
    std::vector<uint8_t> out(ZSTD_compressBound(target.size()));
    size_t n = ZSTD_compress2(cctx_, out.data(), out.size(), target.data(), target.size());
    Check(n);
    out.resize(n);
    return out;
}

}  // namespace Assets
