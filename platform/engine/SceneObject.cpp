/*
 * Keeps the object tree and the component list. Creation and lookup go to the Runtime, while the
 * parent and child links here own nothing. SetParent changes both ends of a link together.
 * Activity and persistence are worked out by walking up the parents on each call, not cached.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"

namespace Engine {

SceneObject::SceneObject(std::string name) : Object(std::move(name)) {}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(const std::string& name) {
    return Runtime::Get().CreateObject(name);
}

SceneObject* SceneObject::Find(const std::string& name) {
    return Runtime::Get().FindObject(name);
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->sceneObject_ = this;
    components_.push_back(std::move(c));
    Runtime::Get().ComponentAdded(raw);
}

void SceneObject::SetParent(SceneObject* p) {
    if (p == this) return;
    // Walks up from the new parent: if B is under A, A.SetParent(B) meets A and changes nothing.
    for (auto* a = p; a; a = a->parent())
        if (a == this) return;  // would make a cycle
    if (auto* old = parent()) old->RemoveChild(this);
    parent_ = Ref<SceneObject>(p);
    if (p) p->children_.push_back(this);
}

void SceneObject::RemoveChild(SceneObject* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

SceneObject* SceneObject::root() {
    SceneObject* r = this;
    while (r->parent()) r = r->parent();
    return r;
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* g = this; g; g = g->parent())
        if (!g->active_) return false;
    return !IsDestroyed();
}

void SceneObject::SetActive(bool on) {
    active_ = on;
}

// IsPersistent reads the flag from whichever object is root when asked, so a later SetParent can
// change the answer.
void SceneObject::MarkPersistent() {
    root()->persistent_ = true;
}

bool SceneObject::IsPersistent() const {
    const SceneObject* r = this;
    while (r->parent()) r = r->parent();
    return r->persistent_;
}

}  // namespace Engine
