/*
 * Supports component builders by turning the node paths written in settings into nodes and by
 * running the work put off until the tree is complete.
 */
#include "platform/ui/LayoutBuild.h"

#include "platform/ui/LayoutError.h"
#include "platform/ui/NodePath.h"

namespace Engine::UI {

SceneObject* LayoutBuild::Resolve(SceneObject* from, const std::string& path) const {
    // A lone "/" leaves an empty path, which names the top node itself.
    SceneObject* node =
        !path.empty() && path[0] == '/' ? NodePath::Find(top_, path.substr(1)) : NodePath::Find(from, path);
    // Measured from the top node's parent, so the reported path includes the top node's own name.
    if (!node)
        throw LayoutError("layout " + layoutName_ + ": node " + NodePath::Of(from, top_->parent()) +
                          " refers to \"" + path + "\", which is not in the layout");
    return node;
}

void LayoutBuild::RunDeferred() {
    for (std::size_t i = 0; i < deferred_.size(); i++) deferred_[i]();
}

}  // namespace Engine::UI
