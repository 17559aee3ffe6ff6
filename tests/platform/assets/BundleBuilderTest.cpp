// Building a bundle's plain bytes from a compressed frame or a delta as the bytes arrive: into a
// mapped file (any piece sizes) or in memory, with the base and the result checked.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/assets/BundleBuilder.h"
#include "platform/assets/ZstdEncoder.h"

namespace AssetTest {
namespace {

using namespace Assets;

struct Fixture {
    Fixture() {
        base = Compressible(3 << 20, 1, 16);
        target = base;
        for (size_t i = 0; i < 5000; ++i) target[(2 << 20) + i] ^= 0x21;
        ZstdEncoder enc(3);
        frame = enc.Encode(target);
        delta = enc.Encode(target, base);
        WriteFile(t / "base", std::string(base.begin(), base.end()));
    }
    BundleBuilder::Plan PlanFor(bool withBase) {
        BundleBuilder::Plan p;
        p.output = (t / "out.build").string();
        p.size = target.size();
        p.sha256 = Engine::Sha256::Of(target);
        p.what = "bundle art";
        if (withBase) {
            p.base = (t / "base").string();
            p.baseSize = base.size();
            p.baseSha256 = Engine::Sha256::Of(base);
        }
        return p;
    }
    TempDir t;
    Bytes base, target, frame, delta;
};

// Feeds `input` in pieces of `piece` bytes and finishes.
AssetStatus Build(const BundleBuilder::Plan& plan, const Bytes& input, size_t piece) {
    std::unique_ptr<BundleBuilder> b;
    if (auto s = BundleBuilder::Start(plan, b); !s) return s;
    for (size_t at = 0; at < input.size(); at += piece)
        if (auto s = b->Feed(std::span(input).subspan(at, std::min(piece, input.size() - at))); !s) return s;
    return b->Finish();
}

TEST(BundleBuilderTest, FramesAndDeltasBuildTheBundleWhateverThePieces) {
    Fixture f;
    ASSERT_LT(f.delta.size(), f.frame.size() / 20);
    for (bool delta : {false, true})
        for (size_t piece : {size_t(1) << 30, size_t(256) << 10, size_t(777), size_t(1)}) {
            if (piece == 1 && !delta) continue;  // a byte at a time of a 2 MiB frame takes too long
            SCOPED_TRACE(std::string(delta ? "delta" : "frame") + " in pieces of " + std::to_string(piece));
            auto s = Build(f.PlanFor(delta), delta ? f.delta : f.frame, piece);
            ASSERT_TRUE(s) << s.message();
            EXPECT_TRUE(ReadFile(f.t / "out.build") == std::string(f.target.begin(), f.target.end()));
            Bytes plain;
            s = BundleBuilder::BuildInMemory(f.PlanFor(delta), delta ? f.delta : f.frame, plain);
            ASSERT_TRUE(s) << s.message();
            EXPECT_EQ(plain, f.target);
        }
}

// What goes wrong says what to do: wrong transfer bytes are Damaged (fetch them again), a base
// that cannot be built on is Missing (fetch the whole bundle), in a file or in memory alike.
TEST(BundleBuilderTest, EachFaultHasTheKindThatSaysWhatToDo) {
    struct Case {
        const char* name;
        std::function<void(Fixture&, BundleBuilder::Plan&, Bytes&)> spoil;
        bool delta;
        AssetErrorKind kind;
        const char* message;
    };
    const Case cases[] = {
        {"Truncated", [](Fixture&, auto&, Bytes& in) { in.resize(in.size() / 2); }, false,
         AssetErrorKind::Damaged, "ends before its frame does"},
        {"FlippedByte", [](Fixture&, auto&, Bytes& in) { in[in.size() / 2] ^= 1; }, false,
         AssetErrorKind::Damaged, ""},
        {"Garbage", [](Fixture&, auto&, Bytes& in) { in.assign(1000, 7); }, false, AssetErrorKind::Damaged,
         "is not a zstd frame"},
        {"LongerThanSigned", [](Fixture&, auto& p, Bytes&) { p.size -= 1; }, false, AssetErrorKind::Damaged,
         ""},
        {"OtherResult", [](Fixture&, auto& p, Bytes&) { p.sha256[0] ^= 1; }, true, AssetErrorKind::Damaged,
         "does not decompress to the manifest's size and SHA-256"},
        {"BaseGone", [](Fixture& f, auto&, Bytes&) { fs::remove(f.t / "base"); }, true,
         AssetErrorKind::Missing, "is not usable"},
        {"BaseDamaged",
         [](Fixture& f, auto&, Bytes&) {
             auto b = f.base;
             b[10] ^= 1;
             WriteFile(f.t / "base", std::string(b.begin(), b.end()));
         },
         true, AssetErrorKind::Missing, "does not match"},
        {"BaseShort",
         [](Fixture& f, auto&, Bytes&) {
             WriteFile(f.t / "base", std::string(f.base.begin(), f.base.begin() + 1000));
         },
         true, AssetErrorKind::Missing, "base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto plan = f.PlanFor(c.delta);
        Bytes input = c.delta ? f.delta : f.frame;
        c.spoil(f, plan, input);
        auto s = Build(plan, input, 64 << 10);
        EXPECT_EQ(s.kind(), c.kind) << s.message();
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        Bytes plain;
        s = BundleBuilder::BuildInMemory(plan, input, plain);
        EXPECT_EQ(s.kind(), c.kind) << s.message();
    }
}

// A later attempt starts a new output file: one still mapped by an attempt that was given up keeps
// its own bytes, and neither disturbs the other.
TEST(BundleBuilderTest, ANewAttemptNeverWritesIntoTheFileOfAnOlderOne) {
    Fixture f;
    std::unique_ptr<BundleBuilder> first, second;
    ASSERT_TRUE(BundleBuilder::Start(f.PlanFor(false), first));
    ASSERT_TRUE(first->Feed(std::span(f.frame).first(f.frame.size() / 2)));
    ASSERT_TRUE(BundleBuilder::Start(f.PlanFor(false), second));
    ASSERT_TRUE(second->Feed(f.frame));
    ASSERT_TRUE(first->Feed(std::span(f.frame).subspan(f.frame.size() / 2)));
    ASSERT_TRUE(second->Finish());
    EXPECT_TRUE(first->Finish());
    EXPECT_TRUE(ReadFile(f.t / "out.build") == std::string(f.target.begin(), f.target.end()));
}

}  // namespace
}  // namespace AssetTest
