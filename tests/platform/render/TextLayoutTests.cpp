// Line breaking and font choice with the real fonts: spaces, Chinese, Japanese and Korean breaks,
// closing punctuation, cut words, line feeds, the fallback chain and characters no font has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/Utf8.h"
#include "platform/render/DesktopView.h"
#include "platform/render/TextLayout.h"
#include "tests/platform/render/RenderFixture.h"

using namespace Engine::Render;

namespace {

// Lays out short texts with TextLayout::Lay and checks where lines break, how wide they get and
// which font each piece uses. Lines joins the runs of each line into one string, so a test can
// compare breaks without caring where the font changes inside a line. The last two tests need no
// fonts: they run tables of cases through Screenshot::Parse and DesktopWindow::FitSize.
std::vector<std::string> Lines(const TextBlock& b) {
    std::vector<std::string> out;
    for (const auto& l : b.lines) {
        std::string s;
        for (const auto& r : l.runs) s += r.text;
        out.push_back(s);
    }
    return out;
}

using Layout = RenderTest;

TEST_F(Layout, LinesBreakAtSpacesAndCarryNoSpaceToTheNextLine) {
    // With wrapping off this gives the natural width of two words, so a limit 2 pixels larger fits
    // them but not the third.
    const int wide = TextLayout::Lay(fonts(), 20, "aaa bbb", 0, false).width;
    auto b = TextLayout::Lay(fonts(), 20, "aaa bbb ccc", wide + 2, true);
    EXPECT_THAT(Lines(b), ::testing::ElementsAre("aaa bbb ", "ccc"));
    // The first line keeps its trailing space in the text, yet the reported width must still stay
    // within the limit.
    EXPECT_LE(b.width, wide + 2);
    EXPECT_FALSE(b.cutWord);
    EXPECT_EQ(b.height, 2 * b.metrics.lineSkip);

    auto unwrapped = TextLayout::Lay(fonts(), 20, "aaa bbb ccc", wide + 2, false);
    EXPECT_EQ(unwrapped.lines.size(), 1u);
    EXPECT_GT(unwrapped.width, wide + 2) << "no wrapping: the line is as long as it is";

    // A width of 0 with wrapping on sets no limit, so only the line feeds break here. A carriage
    // return before a line feed is dropped and adds no line of its own.
    auto fed = TextLayout::Lay(fonts(), 20, "one\ntwo\r\nthree", 0, true);
    EXPECT_THAT(Lines(fed), ::testing::ElementsAre("one", "two", "three"));
}

TEST_F(Layout, IdeographsKanaAndHangulBreakBetweenCharactersButNotBeforeClosingPunctuation) {
    const std::string text = "更新游戏，看看接下来会发生什么，并解锁更多装饰！";
    // The ideographs and full-width punctuation share one advance, so one character's width times
    // a count, plus 1 for slack, gives a line that holds that many.
    const int one = TextLayout::Lay(fonts(), 30, "更", 0, false).width;
    // Different widths move the breaks onto different characters. At four to a line, plain
    // counting would start the second line with the fifth character, a comma, so the break has to
    // move.
    for (int chars : {3, 4, 5, 7}) {
        auto b = TextLayout::Lay(fonts(), 30, text, one * chars + 1, true);
        EXPECT_GT(b.lines.size(), 2u);
        for (const auto& line : Lines(b)) {
            // Decoded first because these characters take several bytes in UTF-8, and ClosesLine
            // judges a whole code point.
            auto u = Engine::Utf8::Decode(line);
            ASSERT_FALSE(u.empty());
            EXPECT_FALSE(TextLayout::ClosesLine(u.front())) << chars << ": " << line;
        }
        // A break between ideographs is an ordinary one and must not be reported as a cut word.
        EXPECT_FALSE(b.cutWord);
    }
    // Twelve characters at four to a line cannot fit in fewer than three lines, although the text
    // has no space.
    auto kana = TextLayout::Lay(fonts(), 30, "ゲームをアップデートして", one * 4 + 1, true);
    EXPECT_GE(kana.lines.size(), 3u);
    auto hangul = TextLayout::Lay(fonts(), 30, "게임을 업데이트하고 다음 이야기를", one * 5 + 1, true);
    EXPECT_GE(hangul.lines.size(), 3u);
    EXPECT_TRUE(hangul.missing.empty());
}

TEST_F(Layout, AWordWiderThanTheLineIsCutAndSaysSo) {
    // The word offers no space to break at and is wider than 120 pixels, so it must be split
    // inside, and every piece still has to fit.
    auto b = TextLayout::Lay(fonts(), 34, "Datenschutzerklärung", 120, true);
    EXPECT_TRUE(b.cutWord);
    EXPECT_GT(b.lines.size(), 1u);
    for (const auto& l : b.lines) EXPECT_LE(l.width, 120);
    // The letter ä takes two bytes in UTF-8; decoding to code points and encoding again must give
    // back the same bytes.
    EXPECT_EQ(Engine::Utf8::Encode(Engine::Utf8::Decode("Datenschutzerklärung")), "Datenschutzerklärung");
}

TEST_F(Layout, EachCharacterComesFromTheFirstFontThatHasItAndMissingOnesAreReported) {
    ASSERT_EQ(fonts().size(), 2u) << "DejaVu Sans and WenQuanYi Zen Hei";
    auto b = TextLayout::Lay(fonts(), 24, "Añé Ωж 日本語 한국어 プレイ", 0, false);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_TRUE(b.missing.empty());
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& r : b.lines[0].runs) runs.emplace_back(r.text, r.font);
    // The number is an index into fonts(). A space stays with the run before it, so the spaces
    // between the Asian words do not split the second run, though the first font has a space as
    // well.
    EXPECT_THAT(runs, ::testing::ElementsAre(std::pair<std::string, int>{"Añé Ωж ", 0},
                                             std::pair<std::string, int>{"日本語 한국어 プレイ", 1}));
    // A run's x is its offset within the line, so the second run starts to the right of the first.
    EXPECT_GT(b.lines[0].runs[1].x, 0);

    // An Egyptian hieroglyph is in neither font.
    auto none = TextLayout::Lay(fonts(), 24, "a\U00013000b", 0, false);
    // The missing character is reported as one code point, not as its four UTF-8 bytes, and the
    // letters around it are not listed.
    EXPECT_THAT(none.missing, ::testing::ElementsAre(U'\U00013000'));
}

TEST(ScreenshotArgument, FileAndOptionalGameTime) {
    // The time follows the last @, so an earlier @ stays in the file name. Without a time the
    // result is 0 seconds; an empty name, or a time that is empty, negative or not wholly a
    // number, gives no result.
    struct Case {
        const char* argument;
        std::optional<std::pair<std::string, double>> want;
    } cases[] = {
        {"shot.png", std::pair<std::string, double>{"shot.png", 0}},
        {"shot.png@2.5", std::pair<std::string, double>{"shot.png", 2.5}},
        {"a@b/shot.png@3", std::pair<std::string, double>{"a@b/shot.png", 3}},
        {"shot.png@", std::nullopt},
        {"shot.png@-1", std::nullopt},
        {"shot.png@soon", std::nullopt},
        {"shot.png@1s", std::nullopt},
        {"@2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = Screenshot::Parse(c.argument);
        // Stops the test on a mismatch, so the expected pair can be dereferenced below whenever
        // there is a result.
        ASSERT_EQ(s.has_value(), c.want.has_value()) << c.argument;
        if (s) {
            EXPECT_EQ(s->file, c.want->first) << c.argument;
            EXPECT_DOUBLE_EQ(s->seconds, c.want->second) << c.argument;
        }
    }
}

TEST(WindowSize, TheFrameShrinksToNineTenthsOfTheDisplayKeepingItsShape) {
    // The fields are frame size, display size and expected window size. In the first case nine
    // tenths of 1080 is 972, the scale is 972/1920 = 0.50625, and 1080 times that is 546.75, cut
    // to 546. In the last case the width decides: 1152/1920 = 0.6 gives a height of 648.
    struct Case {
        int fw, fh, dw, dh, w, h;
    } cases[] = {
        {1080, 1920, 1920, 1080, 546, 972},
        {1080, 1920, 1440, 2560, 1080, 1920},  // fits: never scaled up
        {400, 300, 4000, 3000, 400, 300},
        {1920, 1080, 1280, 1024, 1152, 648},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        DesktopWindow::FitSize(c.fw, c.fh, c.dw, c.dh, w, h);
        EXPECT_EQ(w, c.w) << c.fw << "x" << c.fh << " on " << c.dw << "x" << c.dh;
        EXPECT_EQ(h, c.h) << c.fw << "x" << c.fh << " on " << c.dw << "x" << c.dh;
    }
}

}  // namespace
