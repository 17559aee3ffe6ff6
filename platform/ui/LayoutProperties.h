#pragma once
// The settings of one component in a layout, as its builder reads them. Every key a builder reads
// is marked; a key no builder read is a mistake in the layout (a misspelt setting) and refused.
// Readers throw RecordError on a value of the wrong form; the layout loader adds where it was.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Color.h"
#include "platform/engine/Record.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

class LayoutProperties {
  public:
    // REQUIRES: settings outlives this object.
    explicit LayoutProperties(const Json& settings);

    bool Has(const std::string& key) const;
    // The raw value, or nullptr when absent; marks the key read.
    const Json* Raw(const std::string& key);

    // Each returns the fallback when the key is absent.
    float Float(const std::string& key, float fallback);
    int Int(const std::string& key, int fallback);
    bool Bool(const std::string& key, bool fallback);
    std::string String(const std::string& key, const std::string& fallback);
    std::optional<std::string> OptionalString(const std::string& key);
    Color ColorValue(const std::string& key, Color fallback);
    Vector2 Vec2(const std::string& key, Vector2 fallback);
    Vector3 Vec3(const std::string& key, Vector3 fallback);
    // One of the given names, as its index in the list.
    int Choice(const std::string& key, const std::vector<std::string>& names, int fallback);

    // Keys present but never read, in the order they appear.
    std::vector<std::string> Unread() const;

  private:
    const Json& settings_;
    std::set<std::string> read_;
};

}  // namespace Engine::UI
