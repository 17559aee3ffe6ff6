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
    // A decoder that writes into `whole`, the buffer of the entire output (maxOutput bytes, e.g. the
    // output file mapped), through DecodeWhole only: zstd then keeps no window buffer of its own
    // (its window is `whole`), so a frame of any size costs only the decoder's context. `whole`
    // must outlive the decoder.
    ZstdDecoder(uint64_t maxOutput, std::span<const uint8_t> reference, unsigned maxWindowLog,
                std::string what, std::span<uint8_t> whole);
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Decompresses from the front of `input` into `out`, moves `input` past what was taken and adds
    // the bytes written to `written` (which the caller sets). Stops when `out` is full, the input
    // is used up or the frame ends; call again with more room or more input.
    AssetStatus Decode(std::span<const uint8_t>& input, std::span<uint8_t> out, size_t& written);
    // The same into the whole output given to the constructor, from produced() on: takes all of
    // `input` it can (all of it unless the frame ends first or fails).
    AssetStatus DecodeWhole(std::span<const uint8_t>& input);

    // Takes one whole piece of input and hands every byte it gives to `sink`, in pieces of at most
    // kPieceBytes that are valid during the sink's call only; a sink's refusal stops the decoder
    // and is returned.
    using Sink = std::function<AssetStatus(std::span<const uint8_t>)>;
    AssetStatus Feed(std::span<const uint8_t> input, const Sink& sink);

    // Call once all input has been given and Decode gives nothing more (Feed always gives all):
    // refuses a frame that has not ended (a short file).
    AssetStatus Finish();

    // Whether the frame has ended (all its bytes out, checksum checked).
    bool done() const { return frameLeft_ == 0; }
    // The bytes decompressed so far.
    uint64_t produced() const { return produced_; }
    // What zstd holds for this frame now (its context, window buffer and input buffer) and Feed's
    // piece.
    size_t memoryBytes() const;

  private:
    AssetStatus Refuse(const std::string& why);
    // Gathers the frame header from the input before zstd sees a byte, to check window and content
    // size before zstd allocates anything by them.
    AssetStatus CheckHeader(std::span<const uint8_t>& input);
    // What every decoding call checks first: a failed decoder, the header gathered, a frame that
    // has ended. False when there is nothing to decode now, `status` then being the call's result.
    bool ReadyToDecode(std::span<const uint8_t>& input, AssetStatus& status);
    // Moves `input` past the `taken` bytes zstd took; bytes beyond an ended frame are refused.
    AssetStatus Taken(std::span<const uint8_t>& input, size_t taken);

    ZSTD_DCtx_s* dctx_;
    uint64_t maxOutput_;
    unsigned maxWindowLog_;
    std::string what_;
    uint64_t produced_ = 0;
    size_t frameLeft_ = 1;  // what zstd said of the frame: 0 once it has ended
    bool failed_ = false;
    bool headerChecked_ = false;
    std::vector<uint8_t> header_;  // the first bytes, until the frame header is complete
    std::vector<uint8_t> piece_;   // Feed's output piece, allocated on first use
    std::span<uint8_t> whole_;     // the whole output, for a decoder made with one
};

}  // namespace Assets
