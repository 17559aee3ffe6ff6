#pragma once
// Decompresses one zstd frame as its bytes arrive, optionally against a reference (the older
// version of a bundle the device holds, for a delta made by ZstdEncoder), with its memory bounded
// whatever the frame says: the frame's window may not exceed `maxWindowLog`, its declared content
// size and its output may not exceed `maxOutput`, and the window buffer zstd keeps is no larger
// than the smaller of window and content size. Refused as damaged (AssetErrorKind::Damaged): output
// beyond the cap, a window beyond its cap, anything that is not one zstd frame (garbage, a
// skippable frame, bytes after the frame), a frame whose checksum fails, and, at Finish, a frame
// that ends short.
//
// A wrong reference makes the frame decode to other bytes, which its checksum (always written by
// ZstdEncoder) refuses at the latest when the frame ends; a frame without a checksum would give
// wrong bytes, so callers still check the output's size and SHA-256 as for any download. Matches
// never reach outside the reference: zstd refuses an offset beyond it.
//
// The reference is viewed, never copied: it must outlive the decoder and not change (e.g. a
// MappedFile of the cached base bundle). Not thread-safe: one thread at a time, but the decoder may
// move between threads between calls. After a refusal the decoder refuses every further call.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/AssetStatus.h"

// zstd's context, declared as zstd.h does, so that this header does not need zstd's.
struct ZSTD_DCtx_s;

namespace Assets {

class ZstdDecoder {
  public:
    // A window of 512 MiB: a delta of the largest bundle that gets deltas against its largest base.
    static constexpr unsigned kMaxWindowLog = 29;
    // The pieces Feed hands to its sink are at most this long.
    static constexpr size_t kPieceBytes = 256 * 1024;

    // `maxOutput` is the signed length of what the frame must give (the manifest's size of the
    // bundle); `what` names the frame in error messages (e.g. "bundle ui/main").
    ZstdDecoder(uint64_t maxOutput, std::span<const uint8_t> reference = {},
                unsigned maxWindowLog = kMaxWindowLog, std::string what = "the compressed file");
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Decompresses from the front of `input` into `out`, moves `input` past what was taken and adds
    // the bytes written to `written` (which the caller sets). Stops when `out` is full, the input
    // is used up or the frame ends; call again with more room or more input.
    AssetStatus Decode(std::span<const uint8_t>& input, std::span<uint8_t> out, size_t& written);

    // Takes one whole piece of input and hands every byte it gives to `sink`, in pieces of at most
    // kPieceBytes that are valid during the sink's call only; a sink's refusal stops the decoder
    // and is returned.
    using Sink = std::function<AssetStatus(std::span<const uint8_t>)>;
    AssetStatus Feed(std::span<const uint8_t> input, const Sink& sink);

    // The same into one buffer that takes the whole output (`whole`, at least maxOutput bytes, the
    // same buffer at every call, e.g. a writable mapping of the file being made): zstd then refers
    // back into it instead of keeping a window buffer, so a large bundle costs the decoder little
    // memory. Bytes land at whole[produced()]; `input` is moved past what was taken. A decoder is
    // used either this way or by Decode/Feed, not both.
    AssetStatus DecodeInto(std::span<const uint8_t>& input, std::span<uint8_t> whole);

    // Call once all input has been given and Decode gives nothing more (Feed always gives all):
    // refuses a frame that has not ended (a short file).
    AssetStatus Finish();

    // Whether the frame has ended (all its bytes out, checksum checked).
    bool done() const { return frameLeft_ == 0; }
    // The bytes decompressed so far.
    uint64_t produced() const { return produced_; }
    // What zstd holds for this frame now (its context, window buffer and input buffer).
    size_t memoryBytes() const;

  private:
    enum class Mode : uint8_t { Unset, Pieces, Whole };
    AssetStatus Refuse(const std::string& why);
    // Gathers the frame header from the input before zstd sees a byte, to check window and content
    // size before zstd allocates anything by them.
    AssetStatus CheckHeader(std::span<const uint8_t>& input);
    AssetStatus Use(Mode mode);

    ZSTD_DCtx_s* dctx_;
    uint64_t maxOutput_;
    unsigned maxWindowLog_;
    std::string what_;
    uint64_t produced_ = 0;
    size_t frameLeft_ = 1;  // what zstd said of the frame: 0 once it has ended
    bool failed_ = false;
    bool headerChecked_ = false;
    Mode mode_ = Mode::Unset;
    std::span<uint8_t> whole_;     // DecodeInto's buffer, fixed at its first call
    std::vector<uint8_t> header_;  // the first bytes, until the frame header is complete
    std::vector<uint8_t> piece_;   // Feed's output piece, allocated on first use
};

}  // namespace Assets
