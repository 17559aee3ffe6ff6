#pragma once
// A drawing material of rich text labels: colour and float properties by name ("_FaceColor",
// "_OutlineColor", "_UnderlayColor", "_OutlineWidth") and keywords that switch features on
// ("OUTLINE_ON", "UNDERLAY_ON"). A material is shared by every label that uses it until a label
// takes a copy of its own. Shared materials come from the built-in resources by path, one object
// per path (until a Runtime reset); held through shared_ptr, so a copy outlives nothing it needs.
// Main thread.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/engine/Color.h"
#include "platform/engine/Record.h"

namespace Engine::UI {

class Material {
  public:
    explicit Material(std::string name = "Default");
    // A separate copy: later writes to either leave the other as it is.
    std::shared_ptr<Material> Clone() const;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    bool HasColor(const std::string& property) const { return colors_.count(property) != 0; }
    // The colour property's value; black with zero alpha when it was never set.
    Color GetColor(const std::string& property) const;
    void SetColor(const std::string& property, Color c) { colors_[property] = c; }
    std::optional<float> GetFloat(const std::string& property) const;
    void SetFloat(const std::string& property, float v) { floats_[property] = v; }

    bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
    void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
    void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
    const std::set<std::string>& keywords() const { return keywords_; }
    const std::map<std::string, Color>& colors() const { return colors_; }
    const std::map<std::string, float>& floats() const { return floats_; }

    // Reads {"colors": {name: colour}, "floats": {name: number}, "keywords": [..]}; throws
    // RecordError on a malformed value.
    static std::shared_ptr<Material> FromJson(std::string name, const Json& j);
    // The shared material of a resource path, loaded once; a path with no resource gives nullptr.
    static std::shared_ptr<Material> LoadShared(const std::string& path);
    // The process's default material of rich labels (one shared object).
    static std::shared_ptr<Material> Default();

  private:
    std::string name_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    std::set<std::string> keywords_;
};

}  // namespace Engine::UI
