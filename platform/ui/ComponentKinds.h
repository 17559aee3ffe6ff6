#pragma once
// The component kinds a layout may name, each with the builder that adds the component to a node
// and applies its settings. The interface's own kinds are registered from the start (Canvas,
// CanvasScaler, Camera, Image, Label, RichLabel, Button, Slider, Animation); higher layers register
// theirs (on the main thread, before loading layouts that use them). Registrations last for the
// process. A builder adds exactly one component and throws RecordError or LayoutError on a bad
// setting.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/ui/LayoutProperties.h"

namespace Engine::UI {

class LayoutBuild;

class ComponentKinds {
  public:
    using Builder = std::function<void(SceneObject& node, LayoutProperties& settings, LayoutBuild& build)>;

    // Replaces an earlier registration of the same kind.
    static void Register(const std::string& kind, Builder builder);
    static bool Has(const std::string& kind);
    // The builder, or nullptr for an unknown kind. The pointer stays valid until that kind is registered
    // again.
    static const Builder* Find(const std::string& kind);
    static std::vector<std::string> Names();
};

}  // namespace Engine::UI
