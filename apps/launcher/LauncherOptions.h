#pragma once
// The launcher's command line: what the host sets up before the first frame and when it stops.
#include <optional>
#include <string>
#include <vector>

struct LauncherOptions {
    std::string settings;   // the launch settings record (empty: the built-in resources' own)
    std::string resources;  // built-in resources folder
    std::string builtin;    // read-only data folder
    std::string data;       // persistent data folder
    std::string platform = "pc";
    std::string language = "en";
    bool headless = false;
    bool window = false;     // show the frames in a window (needs the renderer and a display)
    std::string screenshot;  // FILE[@SECONDS]: a PNG of the frame at that game time, offscreen
    bool fast = false;
    // --until: "game-start", "quit" or "seconds" with untilSeconds.
    std::string until = "quit";
    double untilSeconds = 0;
    struct Press {
        std::string path;
        int times = 1;
    };
    std::vector<Press> presses;
    std::string trace;
    bool verbose = false;  // echo every log line, not only warnings and errors
};

// Parses argv; on --help or an error prints to stdout/stderr and returns the exit status to end
// with (0 for --help, 1 for an error).
std::optional<int> ParseLauncherOptions(int argc, char** argv, LauncherOptions& out);
