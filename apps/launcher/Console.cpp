#include "Console.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>

#include "platform/engine/Utf8.h"

namespace {

// A warning is one line on the console; the trace keeps all of it.
constexpr size_t kShortLineBytes = 200;

// The byte length of the longest prefix of text, at most max bytes, that ends between two
// UTF-8 characters.
size_t CharacterBoundary(const std::string& text, size_t max) {
    if (text.size() <= max) return text.size();
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
    return end;
}

// Terminal cells that a code point takes: the C library's table for UTF-8, whatever the process's
// own locale is. Without that locale, anything beyond the first wide block counts as wide, so a line
// is rather cut too short than wrapped.
int CellsOf(char32_t c) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (c < 0x7F) return c >= 0x20 ? 1 : 0;
    if (utf8 == locale_t(0)) return c >= 0x1100 ? 2 : 1;
    locale_t previous = ::uselocale(utf8);
    int cells = ::wcwidth(static_cast<wchar_t>(c));
    ::uselocale(previous);
    return cells < 0 ? 1 : cells;
}

// The width of the terminal behind `file`, or 0 when it is none or does not say.
int TerminalColumns(std::FILE* file) {
    winsize size{};
    if (::ioctl(::fileno(file), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

std::string Console::FitToColumns(const std::string& line, int columns) {
    if (columns <= 0) return line;
    const int room = columns - 1;
    int used = 0;
    size_t fits = 0;  // bytes of the longest start that leaves a cell for the ellipsis
    for (size_t at = 0; at < line.size();) {
        size_t next = at;
        int cells = CellsOf(Engine::Utf8::Next(line, next));
        if (used + cells > room) return line.substr(0, fits) + "…";
        used += cells;
        at = next;
        if (used < room) fits = at;
    }
    return line;
}

Console::Console(bool statusOnTerminal, bool verbose, std::FILE* status, std::FILE* log)
    : terminal_(statusOnTerminal), verbose_(verbose), status_(status), log_(log) {}

std::string Console::ShortLine(const std::string& text) {
    size_t lineEnd = text.find_first_of("\r\n");
    std::string first = text.substr(0, lineEnd);
    size_t cut = CharacterBoundary(first, kShortLineBytes);
    bool more = cut < first.size() || (lineEnd != std::string::npos && lineEnd + 1 < text.size());
    return first.substr(0, cut) + (more ? " …" : "");
}

void Console::ShowStatus(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!terminal_) {
        if (!line.empty()) std::fprintf(status_, "%s\n", line.c_str());
        std::fflush(status_);
        return;
    }
    shown_ = line;
    std::fputs("\r\033[2K", status_);
    DrawStatus();
}

void Console::Echo(Engine::LogType type, const std::string& text) {
    if (type == Engine::LogType::Log && !verbose_) return;
    std::string line = verbose_ ? text : ShortLine(text);
    std::lock_guard lock(mutex_);
    ClearStatus();
    std::fprintf(log_, "[%s] %s\n", Engine::Log::TypeName(type), line.c_str());
    std::fflush(log_);
    DrawStatus();
}

void Console::Finish() {
    std::lock_guard lock(mutex_);
    if (terminal_ && !shown_.empty()) std::fputs("\n", status_);
    shown_.clear();
    std::fflush(status_);
}

void Console::ClearStatus() {
    if (!terminal_ || shown_.empty()) return;
    std::fputs("\r\033[2K", status_);
    std::fflush(status_);
}

void Console::DrawStatus() {
    if (!terminal_) return;
    std::fputs(FitToColumns(shown_, TerminalColumns(status_)).c_str(), status_);
    std::fflush(status_);
}
