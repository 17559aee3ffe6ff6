/*
 * Translates between nodes and slash-separated paths: Find walks down one name at a time, and Of
 * climbs the parents to spell out a path.
 */
#include "platform/ui/NodePath.h"

#include <vector>

namespace Engine::UI {

SceneObject* NodePath::Find(SceneObject* from, const std::string& path) {
    SceneObject* node = from;
    std::size_t pos = 0;
    while (node && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(pos, end - pos);
        // Steps past the slash. On the last name this lands beyond the end of the path and stops
        // the loop.
        pos = end + 1;
        if (name.empty()) continue;  // tolerate "a//b" and a trailing '/'
        SceneObject* next = nullptr;
        // Destroyed children may still be listed; skipping them lets a live sibling of the same
        // name be found.
        for (auto* child : node->children())
            if (!child->IsDestroyed() && child->name() == name) {
                next = child;
                break;
            }
        node = next;
    }
    return node;
}

std::string NodePath::Of(const SceneObject* node, const SceneObject* ancestor) {
    std::vector<const SceneObject*> chain;
    bool found = false;
    for (const SceneObject* n = node; n; n = n->parent()) {
        // Stops before adding the ancestor, so its name is left out and a node measured from
        // itself gives an empty string.
        if (n == ancestor) {
            found = true;
            break;
        }
        chain.push_back(n);
    }
    if (ancestor && !found) return Of(node, nullptr);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name();
    }
    return out;
}

}  // namespace Engine::UI
