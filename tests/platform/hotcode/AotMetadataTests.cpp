// The supplementary metadata of the resident modules: the record format, its validation against
// malformed input, and the two modes.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/hotcode/AotMetadata.h"

using HotCode::AotMetadata;
using Code = AotMetadata::ErrorCode;
using Mode = AotMetadata::Mode;
using Bytes = std::vector<std::uint8_t>;

namespace HotCode {
// Failure messages show the codes by name.
void PrintTo(AotMetadata::ErrorCode code, std::ostream* os) {
    *os << AotMetadata::ErrorCodeName(code);
}
}  // namespace HotCode

namespace {

// A digest of one repeated byte: equal fills give equal digests, different fills different ones.
AotMetadata::Digest D(std::uint8_t fill) {
    AotMetadata::Digest d;
    d.fill(fill);
    return d;
}

// Replaces the trailing checksum with the right one for the changed body, so that a test reaches
// the checks behind it.
Bytes Resealed(const Bytes& changed) {
    // Cuts off the old checksum, so the input must have at least 32 bytes. The SHA-256 sum covers
    // everything before it, header and name included.
    Bytes b(changed.begin(), changed.end() - 32);
    unsigned char sum[32];
    unsigned int len = 0;
    EVP_Digest(b.data(), b.size(), sum, &len, EVP_sha256(), nullptr);
    b.insert(b.end(), sum, sum + 32);
    return b;
}

}  // namespace

TEST(AotMetadata, ValidRecordIsKeptAndCodesAndModesHaveNames) {
    const Bytes record = AotMetadata::Encode("launchercore", {D(1), D(2)});
    // 44 fixed bytes are 4 of magic, 1 version, 1 reserved, 2 name length, 4 digest count and 32
    // checksum. The name adds 12 and two digests add 64, 120 in all.
    EXPECT_EQ(record.size(), 44u + 12 + 64);
    EXPECT_EQ(AotMetadata::Load(record, Mode::SuperSet), Code::OK);
    auto held = AotMetadata::Find("launchercore");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->digests, (std::vector<AotMetadata::Digest>{D(1), D(2)}));
    EXPECT_FALSE(AotMetadata::Find("engine"));

    // A record without digests is valid, and a name may contain dashes, underscores, digits and
    // dots as long as it does not start with a dot.
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("empty-list_1.0", {}), Mode::Consistent), Code::OK);

    EXPECT_EQ(AotMetadata::ErrorCodeName(Code::OK), "OK");
    EXPECT_EQ(AotMetadata::ErrorCodeName(Code::ChecksumMismatch), "ChecksumMismatch");
    // A code without a name is shown as its number.
    EXPECT_EQ(AotMetadata::ErrorCodeName(static_cast<Code>(99)), "99");
    EXPECT_EQ(AotMetadata::ModeName(Mode::SuperSet), "SuperSet");
    EXPECT_EQ(AotMetadata::ModeName(Mode::Consistent), "Consistent");
}

TEST(AotMetadata, MalformedInputsGiveTheirCodes) {
    const Bytes good = AotMetadata::Encode("core", {D(7)});  // name at 8..11, count at 12, digest at 16
    // Changes a copy of the good record. With reseal off the old checksum stays, so a case that
    // still expects another code than ChecksumMismatch shows that its check comes before the
    // checksum.
    auto with = [&](std::function<void(Bytes&)> change, bool reseal = true) {
        Bytes b = good;
        change(b);
        return reseal ? Resealed(b) : b;
    };
    struct Case {
        const char* label;
        Bytes bytes;
        Code code;
    } cases[] = {
        {"empty", {}, Code::Truncated},
        {"three bytes", {'Q', 'H', 'M'}, Code::Truncated},
        {"magic only", {'Q', 'H', 'M', 'D'}, Code::Truncated},
        {"bad magic", with([](Bytes& b) { b[0] = 'X'; }), Code::BadMagic},
        {"version 2", with([](Bytes& b) { b[4] = 2; }), Code::UnsupportedVersion},
        {"reserved set", with([](Bytes& b) { b[5] = 1; }), Code::UnsupportedVersion},
        {"empty name", AotMetadata::Encode("", {}), Code::BadName},
        {"name too long", AotMetadata::Encode(std::string(129, 'a'), {}), Code::BadName},
        {"name with slash", AotMetadata::Encode("../core", {}), Code::BadName},
        {"name with NUL", AotMetadata::Encode(std::string("co\0e", 4), {}), Code::BadName},
        {"name starts with dot", AotMetadata::Encode(".core", {}), Code::BadName},
        {"name past the end",
         with(
             [](Bytes& b) {
                 // Name length 255: refused as a length no name may have, before it is compared
                 // with the 80 bytes at hand.
                 b[6] = 0xFF;
                 b[7] = 0;
             },
             false),
         Code::BadName},
        {"name longer than the file", with([](Bytes& b) { b[6] = 100; }, false), Code::Truncated},
        {"too many digests",
         with(
             [](Bytes& b) {
                 // Byte 12 still holds 1, and the count is little-endian, so it becomes 0x1001 =
                 // 4097. It is refused for its size before the missing digests are noticed.
                 b[13] = 0x10;
                 b[14] = 0;
             },
             false),
         Code::TooManyDigests},
        {"huge digest count", with([](Bytes& b) { b[15] = 0xFF; }, false), Code::TooManyDigests},
        {"one digest missing", with([](Bytes& b) { b[12] = 2; }, false), Code::Truncated},
        {"checksum cut", Bytes(good.begin(), good.end() - 1), Code::Truncated},
        {"trailing byte", with([](Bytes& b) { b.push_back(0); }, false), Code::TrailingBytes},
        {"digest byte changed", with([](Bytes& b) { b[20] ^= 1; }, false), Code::ChecksumMismatch},
        {"checksum byte changed", with([](Bytes& b) { b.back() ^= 0x80; }, false), Code::ChecksumMismatch},
        {"same digest twice", AotMetadata::Encode("core", {D(3), D(4), D(3)}), Code::DuplicateDigest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AotMetadata::Load(c.bytes, Mode::SuperSet), c.code);
    }
    // A good record with an unknown mode is refused too, and the next line shows that it was not
    // kept.
    EXPECT_EQ(AotMetadata::Load(good, static_cast<Mode>(7)), Code::InvalidMode);
    EXPECT_FALSE(AotMetadata::Find("core")) << "no malformed record is kept";
    EXPECT_EQ(AotMetadata::Load(good, Mode::Consistent), Code::OK) << "the base record itself is fine";
}

// The record has 44 + 15 + 96 = 155 bytes, which gives 155 cuts, from empty to one byte short, and
// 465 single-byte changes.
TEST(AotMetadata, EveryCutAndEverySingleByteChangeIsRefused) {
    const Bytes good = AotMetadata::Encode("resident.module", {D(1), D(2), D(3)});
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_NE(AotMetadata::Load(Bytes(good.begin(), good.begin() + n), Mode::SuperSet), Code::OK) << n;
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Lowest bit, highest bit and all bits; none of the masks is zero, so the byte really
        // changes each time.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes b = good;
            b[i] ^= flip;
            EXPECT_NE(AotMetadata::Load(b, Mode::SuperSet), Code::OK) << "byte " << i << " ^ " << int(flip);
        }
    }
    // Random input, with and without a valid magic: always refused, never a crash.
    std::mt19937 rng(5);
    // The fixed seed makes a failing round repeatable. Odd rounds of 4 bytes or more get the right
    // magic, so they reach the checks behind it.
    for (int round = 0; round < 2000; ++round) {
        Bytes b(rng() % 200);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        if (round % 2 && b.size() >= 4) std::copy_n("QHMD", 4, b.begin());
        EXPECT_NE(AotMetadata::Load(b, Mode::SuperSet), Code::OK);
    }
    EXPECT_FALSE(AotMetadata::Find("resident.module"));
}

// Consistent compares a new record with the held one as sets, while SuperSet accepts it if it
// contains all held digests. The steps build on each other, so their order matters.
TEST(AotMetadata, ConsistentNeedsTheSameRecordSuperSetAnExtension) {
    // Records are kept per process; this test's own module name keeps it apart from the others.
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(1), D(2)}), Mode::Consistent), Code::OK);
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(2), D(1)}), Mode::Consistent), Code::OK)
        << "order does not matter";
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(1)}), Mode::Consistent),
              Code::Inconsistent);
    // In this mode an addition is refused just like the missing digest above.
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(1), D(2), D(3)}), Mode::Consistent),
              Code::Inconsistent);

    // Contains the held 1 and 2 and adds 3, so it is accepted and takes the place of the held
    // record.
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(3), D(2), D(1)}), Mode::SuperSet),
              Code::OK);
    // This set was accepted at the start, but the held record now includes 3, which is missing
    // here.
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(1), D(2)}), Mode::SuperSet),
              Code::NotSuperSet);
    EXPECT_EQ(AotMetadata::Load(AotMetadata::Encode("modes.core", {D(1), D(4)}), Mode::SuperSet),
              Code::NotSuperSet);
    auto held = AotMetadata::Find("modes.core");
    ASSERT_TRUE(held);
    // The digests come in the order of the last accepted record, which shows that it replaced the
    // earlier one as a whole.
    EXPECT_EQ(held->digests, (std::vector<AotMetadata::Digest>{D(3), D(2), D(1)}))
        << "refused records change nothing";
}
