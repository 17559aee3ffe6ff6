#include "platform/assets/PatternIndex.h"

#include <fnmatch.h>

namespace Assets {

namespace {

void SplitInto(std::string_view s, std::vector<std::string>& out) {
    out.clear();
    // As the old line reader did: "a/b/" has two segments, "" none, "a//b" an empty one.
    size_t start = 0;
    while (start < s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string_view::npos) slash = s.size();
        out.emplace_back(s.substr(start, slash - start));
        start = slash + 1;
    }
}

bool IsLiteral(const std::string& segment) {
    return segment != "**" && segment.find_first_of("*?[\\") == std::string::npos;
}

}  // namespace

PatternIndex::Compiled PatternIndex::Compile(const std::string& pattern, uint32_t id) {
    Compiled c;
    c.id = id;
    SplitInto(pattern, c.segments);
    c.literal.reserve(c.segments.size());
    for (auto& s : c.segments) c.literal.push_back(IsLiteral(s) ? 1 : 0);
    return c;
}

bool PatternIndex::MatchFrom(const Compiled& p, size_t pi, const std::vector<std::string>& path, size_t si) {
    for (;; ++pi, ++si) {
        if (pi == p.segments.size()) return si == path.size();
        const std::string& seg = p.segments[pi];
        if (!p.literal[pi] && seg == "**") {
            for (size_t k = si; k <= path.size(); ++k)
                if (MatchFrom(p, pi + 1, path, k)) return true;
            return false;
        }
        if (si == path.size()) return false;
        if (p.literal[pi] ? seg != path[si] : fnmatch(seg.c_str(), path[si].c_str(), FNM_PERIOD) != 0)
            return false;
    }
}

void PatternIndex::Add(const std::string& pattern, uint32_t id) {
    Compiled c = Compile(pattern, id);
    size_t lead = 0;
    while (lead < c.segments.size() && c.literal[lead]) ++lead;
    c.lead = lead;
    std::string key;
    for (size_t i = 0; i < lead; ++i) {
        if (i) key += '/';
        key += c.segments[i];
    }
    auto& bucket = lead == c.segments.size() ? exact_[key] : byPrefix_[key];
    bucket.push_back(static_cast<uint32_t>(patterns_.size()));
    patterns_.push_back(std::move(c));
}

void PatternIndex::Match(std::string_view path, std::vector<std::string>& segments,
                         std::vector<uint32_t>& out) const {
    if (!exact_.empty()) {
        // A pattern without wildcards matches the one path that splits into its folder names;
        // file paths have no trailing or doubled '/', so that is the text the names join to.
        if (auto it = exact_.find(std::string(path)); it != exact_.end())
            for (uint32_t k : it->second) out.push_back(patterns_[k].id);
    }
    if (byPrefix_.empty()) return;
    SplitInto(path, segments);
    // Every leading run of folders (and the whole path: "a/**" matches "a") may file patterns.
    std::string key;
    for (size_t n = 0; n <= segments.size(); ++n) {
        if (n > 0) {
            if (n > 1) key += '/';
            key += segments[n - 1];
        }
        auto it = byPrefix_.find(key);
        if (it == byPrefix_.end()) continue;
        for (uint32_t k : it->second)
            if (patterns_[k].lead == n && MatchFrom(patterns_[k], n, segments, n))
                out.push_back(patterns_[k].id);
    }
}

bool PatternIndex::Matches(const std::string& pattern, const std::string& path) {
    std::vector<std::string> segments;
    SplitInto(path, segments);
    return MatchFrom(Compile(pattern, 0), 0, segments, 0);
}

}  // namespace Assets
