// The zstd codec shared by respack and the device: whole-buffer frames and deltas against a
// reference, decoded as pieces arrive, with output, window and frame checked.
#include <gtest/gtest.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "TestSupport.h"
#include "platform/assets/MappedFile.h"
#include "platform/assets/ZstdDecoder.h"
#include "platform/assets/ZstdEncoder.h"

namespace AssetTest {
namespace {

using namespace Assets;

// Feeds `frame` in pieces of `piece` bytes; the decoded bytes, or the first refusal's message.
struct Decoded {
    // Filled through the sink, so after a refusal it still holds whatever was delivered before it.
    Bytes bytes;
    AssetStatus status;
};
// `piece` must not be 0, or the loop would not advance. A 20-byte frame in pieces of 7 is fed as
// 7, 7 and 6 bytes; a piece larger than the frame gives one Feed. An empty frame gets no Feed at
// all, so its verdict comes from Finish alone.
Decoded DecodeInPieces(const Bytes& frame, size_t piece, uint64_t maxOutput,
                       std::span<const uint8_t> reference = {},
                       unsigned maxWindowLog = ZstdDecoder::kMaxWindowLog) {
    ZstdDecoder d(maxOutput, reference, maxWindowLog, "frame");
    Decoded out;
    auto sink = [&](std::span<const uint8_t> p) {
        EXPECT_LE(p.size(), ZstdDecoder::kPieceBytes);
        out.bytes.insert(out.bytes.end(), p.begin(), p.end());
        return AssetStatus{};
    };
    for (size_t at = 0; at < frame.size() && out.status.ok(); at += piece)
        out.status = d.Feed(std::span(frame).subspan(at, std::min(piece, frame.size() - at)), sink);
    // Finish is asked only when every Feed was accepted, so the message of the first refusal is
    // not overwritten.
    if (out.status.ok()) out.status = d.Finish();
    if (out.status.ok()) {
        EXPECT_EQ(d.produced(), out.bytes.size());
    }
    return out;
}

TEST(ZstdCodecTest, FramesAndDeltasRoundTripWhateverThePieces) {
    // Eight letters at random carry 3 bits a byte, so without a reference this shrinks to roughly
    // 3/8 and hardly further.
    Bytes base = Compressible(3 << 20, 1, 8);
    Bytes edited = base;
    for (size_t i = 0; i < 4096; ++i) edited[(1 << 20) + i] ^= 0x55;  // one changed region
    // Shifts everything after offset 100 by 5000 bytes, so the delta has to find its matches in
    // the reference at other offsets than their own.
    edited.insert(edited.begin() + 100, base.begin(), base.begin() + 5000);
    struct Case {
        const char* name;
        Bytes target, reference;
    } cases[] = {
        {"empty", {}, {}},
        {"small, no reference", ToBytes("hello, hello, hello"), {}},
        {"large, no reference", base, {}},
        {"delta of an edit", edited, base},
        {"delta of unrelated bytes", Compressible(70000, 9, 8), base},
        {"empty target with a reference", {}, base},
    };
    // One encoder serves all the cases, with and without a reference in turn, so state left over
    // from one case would show in the next.
    ZstdEncoder encoder(3);
    for (auto& c : cases) {
        auto frame = encoder.Encode(c.target, c.reference);
        // The last size is larger than the frame, which then arrives in a single Feed.
        for (size_t piece : {size_t(1), size_t(7), size_t(65536), frame.size() + 1}) {
            // Byte by byte, a large frame would take more than 100000 Feed calls for each case.
            if (piece == 1 && frame.size() > 100000) continue;
            // The cap is exactly the target's size, 0 for the empty targets, so the round trip
            // also shows that an output just reaching its cap is accepted.
            auto d = DecodeInPieces(frame, piece, c.target.size(), c.reference);
            ASSERT_TRUE(d.status.ok()) << c.name << " piece " << piece << ": " << d.status.message();
            EXPECT_EQ(d.bytes, c.target) << c.name << " piece " << piece;
        }
    }
    // What deltas are for: the edit costs a fraction of the frame without its reference.
    auto delta = encoder.Encode(edited, base);
    auto whole = encoder.Encode(edited);
    // The whole frame is roughly 1.2 MB (3150728 bytes at 3 bits each), so the delta has to stay
    // below about 60 KB.
    EXPECT_LT(delta.size() * 20, whole.size()) << delta.size() << " vs " << whole.size();
    // The encoder's context is reused: the same call gives the same bytes, with no trace of the
    // previous reference.
    EXPECT_EQ(encoder.Encode(edited, base), delta);
    EXPECT_EQ(encoder.Encode(edited), whole);
}

// Decode moves `in` past what it consumed and adds what it produced to `written`, so the next room
// starts where the last output ended. With rooms filled to the end they start at 0, 1000, 2000 and
// so on, and the last one is 576 bytes.
TEST(ZstdCodecTest, DecodesIntoTheCallersBufferPieceByPiece) {
    Bytes target = Compressible(1 << 20, 2, 8);
    auto frame = ZstdEncoder(3).Encode(target);
    ZstdDecoder d(target.size());
    Bytes out(target.size());
    size_t written = 0;
    std::span<const uint8_t> in(frame);
    while (!d.done()) {
        size_t before = written;
        auto room = std::span(out).subspan(written, std::min<size_t>(1000, out.size() - written));
        ASSERT_TRUE(d.Decode(in, room, written).ok());
        // A call may end the frame without giving a byte, hence done() as the alternative. Any
        // other call without output would make this loop run for ever.
        ASSERT_TRUE(written > before || d.done()) << "no progress at " << written;
    }
    EXPECT_TRUE(in.empty());
    EXPECT_TRUE(d.Finish().ok());
    EXPECT_EQ(out, target);
}

TEST(ZstdCodecTest, DecodesStraightIntoTheWholeOutputWithoutAWindowBuffer) {
    // 8 MiB is well beyond the 2 MiB window of level 3, so a decoder that keeps a window can be
    // told by its memory from one that uses the output itself.
    Bytes base = Compressible(8 << 20, 7, 8);
    Bytes target = base;
    for (size_t i = 0; i < 100000; ++i) target[(3 << 20) + i] = 'z';
    ZstdEncoder encoder(3);
    struct Case {
        const char* name;
        Bytes frame, reference;
    } cases[] = {{"frame", encoder.Encode(target), {}}, {"delta", encoder.Encode(target, base), base}};
    for (auto& c : cases) {
        Bytes out(target.size());
        // `out` is handed over at construction and must outlive the decoder, which writes its
        // output there.
        ZstdDecoder whole(target.size(), c.reference, ZstdDecoder::kMaxWindowLog, "frame", out);
        ZstdDecoder pieces(target.size(), c.reference);
        Bytes room(ZstdDecoder::kPieceBytes);
        for (size_t at = 0; at < c.frame.size(); at += 4096) {
            auto piece =
                std::span<const uint8_t>(c.frame).subspan(at, std::min<size_t>(4096, c.frame.size() - at));
            // Both decoders advance the span they are given, so each needs its own copy of the
            // slice.
            auto again = piece;
            ASSERT_TRUE(whole.DecodeWhole(piece).ok()) << c.name;
            EXPECT_TRUE(piece.empty()) << c.name;
            // An empty input is not enough to stop on: the decoder can still hold output that did
            // not fit into `room`. The slice is used up only when a call neither consumes nor
            // produces anything.
            for (;;) {
                size_t before = again.size(), n = 0;
                ASSERT_TRUE(pieces.Decode(again, room, n).ok()) << c.name;
                if (n == 0 && again.size() == before) break;
            }
        }
        EXPECT_TRUE(whole.Finish().ok()) << c.name;
        EXPECT_EQ(whole.produced(), target.size());
        EXPECT_EQ(out, target) << c.name;
        // The piece-wise decoder holds a window (level 3's 2 MiB for the frame, the output's size for
        // the delta, whose window covers reference and target), the whole-output one none.
        EXPECT_GT(pieces.memoryBytes(), c.reference.empty() ? size_t(2) << 20 : target.size()) << c.name;
        EXPECT_LT(whole.memoryBytes(), 1u << 20) << c.name;
    }
    // The whole output is the cap: a buffer short of the frame, or a cap below it, refuses it.
    auto frame = encoder.Encode(target);
    // Each refusal below has one limit too small and the other sufficient: `small` lacks one byte
    // under a full cap, while `big` has 10 bytes to spare, so there only the cap can refuse.
    Bytes small(target.size() - 1), big(target.size() + 10);
    struct Refusal {
        const char* name;
        uint64_t cap;
        Bytes& buffer;
    } refusals[] = {{"a buffer short of the output", target.size(), small},
                    {"a cap below the output", target.size() - 1, big}};
    for (auto& r : refusals) {
        ZstdDecoder d(r.cap, {}, ZstdDecoder::kMaxWindowLog, "frame", r.buffer);
        std::span<const uint8_t> in(frame);
        auto s = d.DecodeWhole(in);
        EXPECT_NE(s.message().find("more than its signed length"), std::string::npos)
            << r.name << ": " << s.message();
    }
    // Also when the frame does not say its size: the refusal comes as the bytes do.
    ZSTD_CCtx* c = ZSTD_createCCtx();
    // Ending the stream in its first call lets zstd learn the size by itself; this flag is what
    // keeps it out of the header.
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    Bytes unsized(ZSTD_compressBound(target.size()));
    ZSTD_inBuffer zin{target.data(), target.size(), 0};
    ZSTD_outBuffer zout{unsized.data(), unsized.size(), 0};
    // 0 means the frame is complete and flushed, which one call achieves because the output has
    // room for ZSTD_compressBound bytes.
    ASSERT_EQ(ZSTD_compressStream2(c, &zout, &zin, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(c);
    unsized.resize(zout.pos);
    ZstdDecoder d(target.size() - 1, {}, ZstdDecoder::kMaxWindowLog, "frame", big);
    std::span<const uint8_t> in(unsized);
    auto s = d.DecodeWhole(in);
    EXPECT_NE(s.message().find("more than its signed length"), std::string::npos) << s.message();
    // The bound here is the buffer and not the cap: the check allows output past the cap, up to
    // the 10 spare bytes, but none outside `big`.
    EXPECT_LE(d.produced(), big.size());
}

// A frame made by hand, for what ZstdEncoder never writes.
Bytes RawFrame(const Bytes& target, bool contentSize, bool checksum,
               std::span<const uint8_t> reference = {}) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, contentSize);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum);
    // zstd keeps only a pointer to the prefix and uses it for the next frame alone, so `reference`
    // must stay alive until the compression below has ended.
    if (!reference.empty()) ZSTD_CCtx_refPrefix(c, reference.data(), reference.size());
    Bytes out(ZSTD_compressBound(target.size()));
    // Streamed without a size given, so the frame header does not carry it when contentSize is off.
    ZSTD_inBuffer in{target.data(), target.size(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    size_t rc = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
    EXPECT_EQ(rc, 0u);
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

TEST(ZstdCodecTest, RefusesWhatIsNotExactlyOneFrameWithinItsCaps) {
    Bytes base = Compressible(1 << 20, 3, 8);
    Bytes target = base;
    // Target and base differ in a single bit, so the delta consists almost wholly of matches in
    // its reference and depends on having the right one.
    target[500000] ^= 1;
    ZstdEncoder encoder(3);
    auto frame = encoder.Encode(target);
    auto delta = encoder.Encode(target, base);
    Bytes otherBase = Compressible(1 << 20, 4, 8);
    Bytes withTail = frame;
    withTail.push_back(0);
    Bytes twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    Bytes flipped = frame;
    flipped[flipped.size() / 2] ^= 0x40;
    // zstd's own decoder would pass over such a frame without output; here it has to be refused,
    // since it is not the one frame expected.
    Bytes skippable = {0x50, 0x2A, 0x4D, 0x18, 4, 0, 0, 0, 1, 2, 3, 4};
    auto unsized = RawFrame(target, false, true);
    auto unchecked = RawFrame(target, true, false, base);
    // `maxWindowLog` is a power of two: 19 allows 512 KiB, less than the 1 MiB target needs, and
    // 29 allows 512 MiB, so that the window is not what refuses the other cases. `error` is a part
    // of the expected message. The two-frames case doubles `maxOutput`, so that the second frame
    // is refused for being there and not for its size.
    struct Case {
        const char* name;
        Bytes frame;
        uint64_t maxOutput;
        Bytes reference;
        unsigned maxWindowLog;
        const char* error;
    } cases[] = {
        {"declares more than the cap", frame, target.size() - 1, {}, 29, "more than its signed length"},
        {"gives more than the cap", unsized, target.size() - 1, {}, 29, "more than its signed length"},
        {"window beyond its cap", delta, target.size(), base, 19, "larger window"},
        {"unsized window beyond its cap", unsized, target.size(), {}, 19, "larger window"},
        {"truncated by one byte",
         Bytes(frame.begin(), frame.end() - 1),
         target.size(),
         {},
         29,
         "ends before"},
        {"truncated to half",
         Bytes(frame.begin(), frame.begin() + frame.size() / 2),
         target.size(),
         {},
         29,
         "ends before"},
        {"header only", Bytes(frame.begin(), frame.begin() + 3), target.size(), {}, 29, "ends before"},
        {"nothing", {}, target.size(), {}, 29, "ends before"},
        {"garbage", ToBytes(RandomBytes(5000, 5)), target.size(), {}, 29, "not a zstd frame"},
        {"skippable frame", skippable, target.size(), {}, 29, "not a zstd frame"},
        {"a byte after the frame", withTail, target.size(), {}, 29, "after its frame"},
        {"two frames", twoFrames, 2 * target.size(), {}, 29, "after its frame"},
        {"a flipped bit", flipped, target.size(), {}, 29, "does not decompress"},
        {"delta without its reference", delta, target.size(), {}, 29, "does not decompress"},
        {"delta with another reference", delta, target.size(), otherBase, 29, "does not decompress"},
        {"delta with a shorter reference", delta, target.size(), Bytes(base.begin() + 1000, base.end()), 29,
         "does not decompress"},
    };
    for (auto& c : cases) {
        // Small pieces split headers and blocks across calls, the other size gives the frame in
        // one; the refusal must be the same for both.
        for (size_t piece : {size_t(13), c.frame.size() + 1}) {
            auto d = DecodeInPieces(c.frame, piece, c.maxOutput, c.reference, c.maxWindowLog);
            ASSERT_FALSE(d.status.ok()) << c.name << ": accepted";
            EXPECT_EQ(d.status.kind(), AssetErrorKind::Damaged) << c.name;
            EXPECT_NE(d.status.message().find(c.error), std::string::npos)
                << c.name << ": " << d.status.message();
            // Even a refused frame must not have passed more than the cap to the sink.
            EXPECT_LE(d.bytes.size(), c.maxOutput) << c.name;
        }
    }
    // Without a checksum a wrong reference gives other bytes, which is why callers hash the output.
    auto d = DecodeInPieces(unchecked, 4096, target.size(), otherBase);
    // Both outcomes are allowed: the wrong reference may be noticed while decoding, or decode
    // without an error into bytes that are not the target.
    if (d.status.ok()) {
        EXPECT_NE(d.bytes, target);
    }
    // With the right reference the same frame gives the target, so the difference above comes from
    // the reference and not from the frame.
    EXPECT_EQ(DecodeInPieces(unchecked, 4096, target.size(), base).bytes, target);
}

TEST(ZstdCodecTest, StopsAtTheSinksRefusalAndRefusesAfterwards) {
    Bytes target = Compressible(1 << 20, 6, 8);
    auto frame = ZstdEncoder(3).Encode(target);
    ZstdDecoder d(target.size());
    int calls = 0;
    // The sink's error has to come back with its own kind, Io, and not as damage to the frame, and
    // the sink must not be called again after it.
    auto s = d.Feed(frame, [&](std::span<const uint8_t>) {
        ++calls;
        return AssetStatus::Error(AssetErrorKind::Io, "disk full");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.kind(), AssetErrorKind::Io);
    // The refusal sticks: even an empty Feed with a sink that accepts everything fails, and so
    // does Finish, so a caller that missed the first error cannot take the output as complete.
    EXPECT_FALSE(d.Feed({}, [](std::span<const uint8_t>) { return AssetStatus{}; }).ok());
    EXPECT_FALSE(d.Finish().ok());
}

TEST(ZstdCodecTest, MappedFileShowsTheFileOrSaysWhyNot) {
    TempDir dir;
    WriteFile(dir / "f", "mapped bytes");
    WriteFile(dir / "empty", "");
    MappedFile m;
    ASSERT_TRUE(MappedFile::Open(dir / "f", m).ok());
    EXPECT_EQ(std::string(m.bytes().begin(), m.bytes().end()), "mapped bytes");
    // The mapping passes to `moved` and the source is left empty, so the two do not both own it.
    MappedFile moved = std::move(m);
    EXPECT_TRUE(m.bytes().empty());
    EXPECT_EQ(moved.bytes().size(), 12u);
    // An empty file is a success with no bytes, to be told from a failure by the status and not by
    // the span.
    MappedFile e;
    ASSERT_TRUE(MappedFile::Open(dir / "empty", e).ok());
    EXPECT_TRUE(e.bytes().empty());
    // A directory exists and still has to be refused, like the missing path. Both are opened into
    // `moved`, which already holds the 12 bytes, to show that a failure leaves the earlier mapping
    // in place.
    for (auto bad : {dir / "missing", dir.path()}) {
        auto s = MappedFile::Open(bad, moved);
        EXPECT_EQ(s.kind(), AssetErrorKind::Io) << bad;
        EXPECT_NE(s.message().find(bad.string()), std::string::npos) << s.message();
        EXPECT_EQ(moved.bytes().size(), 12u) << "a failed open keeps what was mapped";
    }
}

}  // namespace
}  // namespace AssetTest
