#pragma once
// A JSON-lines trace of what the process does (log lines, events, state changes, native requests).
// Closed by default; Open writes one object per line with the frame count and game time of the
// frame being run (Runtime::frameStamp). Every function may be called from any thread.
#include <nlohmann/json.hpp>
#include <string>

namespace Engine {

class Trace {
  public:
    static bool Open(const std::string& path);
    static void Close();
    static bool isOpen();
    // Writes {"frame":…, "time":…, "kind": kind, …fields}.
    static void Write(const std::string& kind,
                      nlohmann::ordered_json fields = nlohmann::ordered_json::object());
};

}  // namespace Engine
