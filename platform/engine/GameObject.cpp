/*
 * Keeps a tree of named objects and the components they own; creation and lookup by name go to the
 * Runtime. A child refers to its parent and the parent lists its children, so SetParent changes
 * both sides. Activity and persistence are answered by walking up the parents.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/Runtime.h"

namespace Engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& name) { return Runtime::Get().CreateObject(name); }

GameObject* GameObject::Find(const std::string& name) { return Runtime::Get().FindObject(name); }

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner is set before ComponentAdded, so the runtime receives a component that already
    // knows its object.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    Runtime::Get().ComponentAdded(raw);
}

void GameObject::SetParent(GameObject* p) {
    if (p == this) return;
    for (auto* a = p; a; a = a->parent())
        if (a == this) return;  // would make a cycle
    // Passing the current parent again moves this object to the end of its children; null makes it
    // a root.
    if (auto* old = parent()) old->RemoveChild(this);
    parent_ = Ref<GameObject>(p);
    if (p) p->children_.push_back(this);
}

void GameObject::RemoveChild(GameObject* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

GameObject* GameObject::root() {
    GameObject* r = this;
    while (r->parent()) r = r->parent();
    return r;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent())
        if (!g->active_) return false;
    return !IsDestroyed();
}

void GameObject::SetActive(bool on) { active_ = on; }

void GameObject::MarkPersistent() { root()->persistent_ = true; }

bool GameObject::IsPersistent() const {
    const GameObject* r = this;
    while (r->parent()) r = r->parent();
    return r->persistent_;
}

}  // namespace Engine
