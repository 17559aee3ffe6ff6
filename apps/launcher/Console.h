#pragma once
// The launcher's terminal: the status line of the loading page and the echo of the engine log on
// one screen. On a terminal the status line is rewritten in place, and a log line printed while it
// shows clears it first and draws it again after, so the two never share a line. Elsewhere (a pipe,
// a file) each status is one plain line, flushed as it is written. By default only warnings and
// errors are echoed, one short line each; verbose echoes every log line in full. On a terminal the
// status line is cut to the terminal's width (read at each drawing, so a resized window is followed):
// a line that wrapped could not be rewritten in place. The trace and the
// engine log's listeners get every line whatever the console shows.
//
// ShowStatus and Finish: main thread. Echo: any thread (the engine log calls it under its own write
// lock; the console serialises its output with its own lock, taken after that one).
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/engine/Log.h"

class Console {
  public:
    // statusOnTerminal: `status` is a terminal, so the status line is rewritten in place.
    // The streams are not owned and must outlive the console.
    Console(bool statusOnTerminal, bool verbose, std::FILE* status = stdout, std::FILE* log = stderr);

    // Shows `line` as the status (empty: nothing shown).
    void ShowStatus(const std::string& line);
    // Prints one engine log message, or nothing when the console does not show its kind.
    void Echo(Engine::LogType type, const std::string& text);
    // Ends the rewritten line so that later output starts on a line of its own.
    void Finish();

    // What a default console prints for a warning or an error: its first line, cut short.
    static std::string ShortLine(const std::string& text);
    // The longest start of `line` that takes fewer than `columns` terminal cells, with "…" at its end
    // when something was cut (the last cell stays free: some terminals wrap when it is written).
    // Wide characters (CJK) take two cells. columns <= 0: the line as it is.
    static std::string FitToColumns(const std::string& line, int columns);

  private:
    void ClearStatus();  // REQUIRES: mutex_ held
    void DrawStatus();   // REQUIRES: mutex_ held

    const bool terminal_;
    const bool verbose_;
    std::FILE* const status_;
    std::FILE* const log_;
    std::mutex mutex_;
    std::string shown_;  // the status line on the screen now (terminal only)
};
