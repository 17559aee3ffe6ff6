#pragma once
// Graphics quality levels by index, with their names. Main thread.
#include <string>
#include <vector>

namespace Engine {

class QualityLevels {
  public:
    static const std::vector<std::string>& names();
    static void setNames(std::vector<std::string> n);
    static int GetQualityLevel();
    // Out-of-range levels are clamped to the list, as the engine does.
    static void SetQualityLevel(int level);
    static void Reset();
};

}  // namespace Engine
