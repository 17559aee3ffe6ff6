#pragma once
// The asset patterns of a pack description compiled once, so that each file of the assets folder is
// matched against the few patterns that can match it rather than against all of them: an exact
// path is one hash lookup; a pattern with wildcards is filed under its leading literal folders and
// asked only by the files below them. Matching is that of PackDescription::Matches ('*', '?' and
// "[...]" within one folder name, a leading '.' matched only explicitly, "**" across folders).
// Built on one thread; Match may then be called from any number of threads at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Assets {

class PatternIndex {
  public:
    // Adds a pattern under the caller's number for it (e.g. its position in the description).
    void Add(const std::string& pattern, uint32_t id);
    // Appends to `out` the ids of every added pattern that matches '/'-separated `path`, in no
    // particular order; `segments` is scratch space the caller may reuse between calls.
    void Match(std::string_view path, std::vector<std::string>& segments, std::vector<uint32_t>& out) const;

    // Whether `pattern` matches `path`, compiling the pattern for this one question.
    static bool Matches(const std::string& pattern, const std::string& path);

  private:
    struct Compiled {
        std::vector<std::string> segments;
        std::vector<uint8_t> literal;  // per segment: compared as it is (no wildcard in it)
        uint32_t id = 0;
        size_t lead = 0;  // how many leading segments are literal
    };
    static Compiled Compile(const std::string& pattern, uint32_t id);
    static bool MatchFrom(const Compiled& p, size_t pi, const std::vector<std::string>& path, size_t si);

    std::vector<Compiled> patterns_;
    // Exact paths, and the wildcard patterns by their leading literal folders ("" for none).
    std::unordered_map<std::string, std::vector<uint32_t>> exact_;
    std::unordered_map<std::string, std::vector<uint32_t>> byPrefix_;
};

}  // namespace Assets
