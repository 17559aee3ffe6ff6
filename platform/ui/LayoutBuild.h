#pragma once
// What a component builder knows while a layout is instantiated: the layout's name, the node being
// built and the layout's top node, and a way to run work once the whole tree exists (settings that
// refer to other nodes, such as a slider's fill or a canvas's camera). Lives for one Instantiate.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace Engine::UI {

class LayoutBuild {
  public:
    LayoutBuild(std::string layoutName, SceneObject* top) : layoutName_(std::move(layoutName)), top_(top) {}

    const std::string& layoutName() const { return layoutName_; }
    SceneObject* top() const { return top_; }

    // A node that a setting refers to: relative to `from`, or to the layout's top node when the path
    // starts with '/'. Throws LayoutError naming the layout when there is no such node.
    SceneObject* Resolve(SceneObject* from, const std::string& path) const;
    // Runs fn after every node and component exists, in the order deferred.
    void Defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
    void RunDeferred();

  private:
    std::string layoutName_;
    SceneObject* top_;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace Engine::UI
