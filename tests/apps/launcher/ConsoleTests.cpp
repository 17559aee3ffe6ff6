/*
 * Checks what the launcher's console writes for log lines and status lines, byte for byte, and how
 * the status text and its bar are built. Each Console gets temporary files in place of stdout and
 * stderr, and its flags say whether it acts as a terminal and whether it is verbose. Off a
 * terminal, status lines go to the first stream and log lines to the second; the terminal case
 * gives both the same file so that their interleaving shows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "apps/launcher/Console.h"
#include "apps/launcher/StatusLine.h"

namespace {

using Engine::LogType;

// A stream whose bytes the test reads back.
class Capture {
  public:
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    // The flush and the rewind must come before the first read, since C requires a flush or a
    // reposition between writing and reading one stream. Each call returns everything written so
    // far.
    std::string text() {
        std::fflush(file_);
        std::string out;
        std::rewind(file_);
        // c is an int because EOF must stay distinct from every byte value.
        for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
        return out;
    }

  private:
    std::FILE* file_;
};

TEST(Console, ByDefaultOnlyWarningsAndErrorsAreEchoedAndVerboseAddsTheLogLines) {
    struct Case {
        bool verbose;
        std::string expected;
    };
    for (const auto& c : {Case{false, "[Warning] w\n[Error] e\n[Exception] x\n"},
                          Case{true, "[Log] 版本信息\n[Warning] w\n[Error] e\n[Exception] x\n"}}) {
        SCOPED_TRACE(c.verbose ? "verbose" : "default");
        Capture out, err;
        Console console(false, c.verbose, out.file(), err.file());
        console.Echo(LogType::Log, "版本信息");
        console.Echo(LogType::Warning, "w");
        console.Echo(LogType::Error, "e");
        console.Echo(LogType::Exception, "x");
        EXPECT_EQ(err.text(), c.expected);
        EXPECT_EQ(out.text(), "");
    }
}

TEST(Console, AWarningIsOneShortLineUnlessVerbose) {
    struct Case {
        std::string text, shortLine;
    };
    // The mark appears only when text was dropped, so a lone trailing line end adds none. The
    // limit is 200 bytes and never splits a character: 199 x's and a three-byte character make 202
    // bytes, and the whole character goes.
    for (const auto& c : {Case{"one line", "one line"}, Case{"first\nsecond", "first …"},
                          Case{"first\n", "first"}, Case{std::string(300, 'x'), std::string(200, 'x') + " …"},
                          Case{std::string(199, 'x') + "错", std::string(199, 'x') + " …"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Console::ShortLine(c.text), c.shortLine);
    }
    Capture out, err;
    Console(false, true, out.file(), err.file()).Echo(LogType::Error, "first\nsecond");
    EXPECT_EQ(err.text(), "[Error] first\nsecond\n") << "verbose prints the text as it stands";
}

TEST(Console, AStatusLineIsCutToTheTerminalsWidthWithWideCharactersTakingTwoCells) {
    struct Case {
        std::string line;
        int columns;
        std::string shown;
    };
    // Zero columns means no cut. Otherwise the result stays at least one cell short of the width:
    // the 12 cells of 正在下载资源 fit in 13 columns, while 12 columns leave room for 11, which is five
    // characters and the one-cell mark.
    for (const auto& c : {Case{"[##..] 50%", 0, "[##..] 50%"}, Case{"[##..] 50%", 11, "[##..] 50%"},
                          Case{"[##..] 50%", 10, "[##..] 5…"}, Case{"[##..] 50%", 4, "[#…"},
                          Case{"正在下载资源", 13, "正在下载资源"}, Case{"正在下载资源", 12, "正在下载资…"},
                          Case{"正在下载资源", 11, "正在下载…"}, Case{"50% 正在", 7, "50% …"},
                          Case{"50% 正在", 8, "50% 正…"}, Case{"", 5, ""}}) {
        SCOPED_TRACE(c.line + " in " + std::to_string(c.columns));
        EXPECT_EQ(Console::FitToColumns(c.line, c.columns), c.shown);
    }
}

TEST(Console, OnATerminalALogLineClearsTheStatusLineAndItIsDrawnAgainAfter) {
    Capture screen;
    Console console(true, true, screen.file(), screen.file());
    console.Echo(LogType::Log, "before");
    console.ShowStatus("[##] 50%");
    console.Echo(LogType::Log, "during");
    console.ShowStatus("[###] 60%");
    console.Finish();
    console.Echo(LogType::Log, "after");
    // Each "\r\033[2K" returns to the line's start and erases it. After "during" the status is
    // drawn without it, because the log line's end already left an empty line.
    EXPECT_EQ(screen.text(),
              "[Log] before\n"
              "\r\033[2K[##] 50%"
              "\r\033[2K[Log] during\n[##] 50%"
              "\r\033[2K[###] 60%"
              "\n"
              "[Log] after\n");
}

TEST(Console, OffATerminalEachStatusIsAPlainLineOnItsOwn) {
    Capture out, err;
    Console console(false, true, out.file(), err.file());
    console.ShowStatus("[##] 50%");
    console.Echo(LogType::Log, "between");
    console.ShowStatus("[###] 60%");
    console.Finish();
    EXPECT_EQ(out.text(), "[##] 50%\n[###] 60%\n");
    EXPECT_EQ(err.text(), "[Log] between\n");
}

TEST(StatusLineBar, FilledAsFarAsTheWholePercentTheLabelShows) {
    struct Case {
        float progress;
        int filled;
    };
    // 24 cells: a cell for each 100/24 percent; full only at 100 %.
    for (const auto& c : {Case{0.f, 0}, Case{0.05f, 1}, Case{0.28f, 6}, Case{0.5f, 12}, Case{0.91f, 21},
                          Case{0.99f, 23}, Case{0.999f, 23}, Case{1.f, 24}, Case{1.5f, 24}, Case{-1.f, 0}}) {
        SCOPED_TRACE(c.progress);
        std::string bar = StatusLine::Bar(c.progress);
        ASSERT_EQ(bar.size(), 26u);
        EXPECT_EQ(bar, "[" + std::string(c.filled, '#') + std::string(24 - c.filled, '.') + "]");
    }
}

}  // namespace
