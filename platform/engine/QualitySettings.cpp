/*
 * Holds a list of quality names and a selected index, which is kept within the list on each
 * change.
 */
#include "platform/engine/QualitySettings.h"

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

const std::vector<std::string>& QualitySettings::names() { return S().names; }
void QualitySettings::setNames(std::vector<std::string> n) {
    S().names = std::move(n);
    // Setting the level again fits it to the new list: level 3 with two names becomes 1.
    SetQualityLevel(S().level);
}
int QualitySettings::GetQualityLevel() { return S().level; }
void QualitySettings::SetQualityLevel(int level) {
    int maxLevel = std::max(0, static_cast<int>(S().names.size()) - 1);
    S().level = std::clamp(level, 0, maxLevel);
}
// Restores both the six default names and level 3.
void QualitySettings::Reset() { S() = Q{}; }

}  // namespace Engine
