#pragma once
// Finds nodes by path: child names joined with '/', relative to a node, active or not
// ("root/MessageBoxPanel/root/btn_root/btn_ok"). At each step the first child of that name in
// order wins; an empty path is the node itself. Main thread; the result is owned by the Runtime.
#include <string>

#include "platform/engine/SceneObject.h"

namespace Engine::UI {

class NodePath {
  public:
    // The node, or nullptr when from is null or a step has no such child.
    static SceneObject* Find(SceneObject* from, const std::string& path);
    // The first component of type T on that node, or nullptr.
    template <class T>
    static T* FindComponent(SceneObject* from, const std::string& path) {
        auto* node = Find(from, path);
        return node ? node->GetComponent<T>() : nullptr;
    }
    // The path of node below ancestor (names joined with '/'), or the node's full path from its root
    // when ancestor is null or not above it.
    static std::string Of(const SceneObject* node, const SceneObject* ancestor = nullptr);
};

}  // namespace Engine::UI
