#include "Console.h"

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

}  // namespace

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
    std::fputs(shown_.c_str(), status_);
    std::fflush(status_);
}
