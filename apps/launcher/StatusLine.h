#pragma once
// The loading page on the terminal of a headless run: one line that is rewritten in place when the
// output is a terminal (plain lines, each written when something changed, when it is not), with
// a bar, the percent or download label, the download speed and time left, the current tip, and any
// message box with its buttons (and, for a patch failure, why it failed). Reads the page, never changes it.
// Main thread.
#include <cstdint>
#include <string>

class StatusLine {
  public:
    explicit StatusLine(bool terminal);
    void Update();
    // Ends the rewritten line so that later output starts on a line of its own.
    void Finish();

  private:
    std::string Compose();
    bool terminal_;
    std::string last_;
    std::string lastWords_;
    double lastSample_ = -1;
    int64_t lastBytes_ = 0;
    double speed_ = 0;  // bytes per second, smoothed
};
