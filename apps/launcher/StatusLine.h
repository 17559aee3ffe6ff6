#pragma once
// The loading page on the terminal of a headless run: a bar, the percent or download label, the
// download speed and time left, the current tip, and any message box with its buttons (and, for a
// patch failure, why it failed), handed to the console (which rewrites one line on a terminal). On a
// terminal every change is shown; as plain lines only a change of what the page says, not each step
// of the speed. Reads the page, never changes it. The console must outlive the status line. Main
// thread.
#include <cstdint>
#include <string>

class Console;

class StatusLine {
  public:
    StatusLine(Console& console, bool terminal);
    void Update();

    // The bar for a progress value: filled as far as the whole percent that the page's label shows
    // ("[####....]" only full at 100 %).
    static std::string Bar(float progress);

  private:
    std::string Compose();
    Console& console_;
    bool terminal_;
    std::string last_;
    std::string lastWords_;
    double lastSample_ = -1;
    int64_t lastBytes_ = 0;
    double speed_ = 0;  // bytes per second, smoothed
};
