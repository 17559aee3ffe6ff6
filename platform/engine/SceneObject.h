#pragma once
// A scene object: a name, a parent, an active flag and components. The Runtime owns every scene
// object; a SceneObject owns its components. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Engine {

class Component;

class SceneObject : public Object {
  public:
    // Creates a scene object in the loaded scene (owned by the Runtime).
    static SceneObject* Create(const std::string& name);
    // First active scene object of that name, or nullptr.
    static SceneObject* Find(const std::string& name);

    ~SceneObject() override;

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    SceneObject* parent() const { return parent_.get(); }
    // Re-parents this object (nullptr makes it a root). Refuses cycles.
    void SetParent(SceneObject* p);
    const std::vector<SceneObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    SceneObject* root();

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);

    // Marks the object's root as kept across scene loads.
    void MarkPersistent();
    bool IsPersistent() const;

  private:
    friend class Runtime;
    explicit SceneObject(std::string name);
    void Attach(std::unique_ptr<Component> c);
    void RemoveChild(SceneObject* c);

    Ref<SceneObject> parent_;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_ = true;
    bool persistent_ = false;
};

}  // namespace Engine
