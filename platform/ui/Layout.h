#pragma once
// A layout resource: a tree of interface nodes in JSON (see docs/ui-layout.md), read from the
// built-in resources by path and instantiated as scene objects, each with a RectTransform and the
// components the layout lists. Reading checks the tree's form and that every component kind is
// known; instantiating applies the settings. A Layout is immutable and may be instantiated any
// number of times. Main thread.
#include <memory>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/SceneObject.h"

namespace Engine::UI {

class Layout {
  public:
    // The layout at a built-in resource path, or nullptr when there is no such resource (a resource
    // that is not valid JSON is logged by Resources and reads as absent). Throws LayoutError, naming
    // the layout, when its tree is malformed or names an unknown component kind.
    static std::shared_ptr<const Layout> Load(const std::string& path);
    // The same from JSON already in memory; name is what errors call it.
    static std::shared_ptr<const Layout> Parse(const std::string& name, const Json& json);

    // Creates the tree (owned by the Runtime) under parent, or as a new root when parent is null,
    // and returns its top node. Throws LayoutError naming the layout, node and component on a bad
    // setting; the part already built is then destroyed at the end of the frame.
    SceneObject* Instantiate(SceneObject* parent = nullptr) const;
    // As above; a missing layout (null) throws LayoutError.
    static SceneObject* Instantiate(const std::shared_ptr<const Layout>& layout,
                                    SceneObject* parent = nullptr);

    const std::string& name() const { return name_; }

  private:
    Layout(std::string name, Json node) : name_(std::move(name)), node_(std::move(node)) {}
    std::string name_;
    Json node_;
};

}  // namespace Engine::UI
