#pragma once
// Compresses a whole buffer into one zstd frame, optionally against a reference: the older version
// of the same bundle that a device already holds, so that the frame carries only what changed (a
// delta). With a reference, long-distance matching is on and the window covers reference and
// target, so a match may point anywhere in the reference. Frames always carry their content size
// and checksum, which is what ZstdDecoder relies on to refuse a short frame or a wrong reference.
// The same input, reference and settings give the same bytes on every run.
//
// An encoder keeps its zstd context between calls (reuse it for many buffers, e.g. one per builder
// thread). Not thread-safe: one thread at a time.
#include <cstdint>
#include <span>
#include <vector>

// zstd's context, declared as zstd.h does, so that this header does not need zstd's.
struct ZSTD_CCtx_s;

namespace Assets {

class ZstdEncoder {
  public:
    // `workers` 0 compresses on the calling thread; 1 or more on that many zstd threads, whose
    // output is the same whatever their number (but differs from that of 0).
    explicit ZstdEncoder(int level, unsigned workers = 0);
    ~ZstdEncoder();
    ZstdEncoder(const ZstdEncoder&) = delete;
    ZstdEncoder& operator=(const ZstdEncoder&) = delete;

    // One frame of `target`; `reference` may be empty and need only live during the call. Throws
    // AssetError when zstd refuses (out of memory, or a total size beyond what a window can cover).
    std::vector<uint8_t> Encode(std::span<const uint8_t> target, std::span<const uint8_t> reference = {});

    // The window (log2 of its bytes) that covers a reference and a target of these sizes: what a
    // decoder must be allowed for such a delta.
    static unsigned WindowLogFor(uint64_t referenceSize, uint64_t targetSize);

  private:
    ZSTD_CCtx_s* cctx_;
    int level_;
    unsigned workers_;
};

}  // namespace Assets
