#pragma once
// One shared component instance per concrete class T (T derives from MonoSingleton<T>). Instances
// that the base creates live on an object named after T under the persistent "Boot" object. Once any
// component of type T has been destroyed, Instance never creates T again in this process. Main
// thread only. Concrete classes declare their simple name with QOR_CLASS_NAME; overrides of OnCreate
// and OnDestroy must call the base's.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeName.h"

namespace Qor::Utils {

template <class T>
class MonoSingleton : public Engine::Component {
  public:
    static T* Instance() {
        auto& s = S();
        if (s.mInstance.get() || s.applicationIsQuitting) return s.mInstance.get();
        auto& rt = Engine::Runtime::Get();
        if (T* found = rt.FindFirstComponent<T>()) {
            s.mInstance = Engine::Ref<T>(found);
            return found;
        }
        Engine::SceneObject* go = Engine::SceneObject::Create(Engine::ClassName<T>::simple);
        T* created = go->AddComponent<T>();
        s.mInstance = Engine::Ref<T>(created);
        if (!s.parent) {
            Engine::SceneObject* boot = Engine::SceneObject::Find("Boot");
            if (!boot) boot = Engine::SceneObject::Create("Boot");
            s.parent = Engine::Ref<Engine::SceneObject>(boot);
        }
        s.parent->MarkPersistent();
        go->SetParent(s.parent.get());
        return s.mInstance.get();
    }

    // Does nothing; calling it through Instance makes the instance exist now.
    void Startup() {}

    // Dispose, forget the instance, and destroy the whole carrying object at the end of the frame.
    void DestroySelf() {
        Dispose();
        S().mInstance.reset();
        Engine::Object::Destroy(sceneObject());
    }

    virtual void Dispose() {}

    // Destruction hook: closes the type for good.
    void OnDestroy() override { S().applicationIsQuitting = true; }

  protected:
    MonoSingleton() = default;

    // Creation hook: registers or rejects this component, then Init.
    void OnCreate() override {
        auto& s = S();
        T* self = static_cast<T*>(this);
        if (!s.mInstance.get()) s.mInstance = Engine::Ref<T>(self);
        if (s.mInstance.get() != self) {
            Engine::SceneObject* p = sceneObject()->parent();
            Engine::Log::Warning(std::string("Destroy unused instances of ") + Engine::ClassName<T>::simple +
                                 "   Boot has/have " + std::to_string(p ? p->childCount() : 0) +
                                 " child(ren)");
            Engine::Object::Destroy(sceneObject());
        }
        if (Engine::SceneObject* p = sceneObject()->parent()) p->MarkPersistent();
        Init();
    }

    virtual void Init() {}

  private:
    struct State {
        Engine::Ref<T> mInstance;
        bool applicationIsQuitting = false;
        Engine::Ref<Engine::SceneObject> parent;
        long long generation = 0;
    };
    // One set per T in the process (a template's static data is merged across the launcher library
    // and game modules). An engine reset (tests) starts a fresh set.
    static State& S() {
        long long g = Engine::Runtime::Get().generation();
        if (state_.generation != g) {
            state_ = State{};
            state_.generation = g;
        }
        return state_;
    }
    static inline State state_{};
};

}  // namespace Qor::Utils
