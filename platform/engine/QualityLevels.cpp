/*
 * Keeps the level names and the current index in one shared state, and clamps the index whenever
 * the list or the level is set.
 */
#include "platform/engine/QualityLevels.h"

#include <algorithm>

namespace Engine {
namespace {
struct Q {
    std::vector<std::string> names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    int level = 3;
};
Q& S() {
    static auto* q = new Q();
    return *q;
}
}  // namespace

const std::vector<std::string>& QualityLevels::names() {
    return S().names;
}
void QualityLevels::setNames(std::vector<std::string> n) {
    S().names = std::move(n);
    SetQualityLevel(S().level);
}
int QualityLevels::GetQualityLevel() {
    return S().level;
}
void QualityLevels::SetQualityLevel(int level) {
    // An empty list gives 0 rather than -1, so clamp's upper bound never falls below its lower
    // one.
    int maxLevel = std::max(0, static_cast<int>(S().names.size()) - 1);
    S().level = std::clamp(level, 0, maxLevel);
}
void QualityLevels::Reset() {
    S() = Q{};
}

}  // namespace Engine
