#pragma once
// A component on a scene object. The engine calls, on the main thread: OnCreate when it is added,
// Start before its first Update, Update once a frame, OnFixedStep once a fixed step, OnDestroy when
// it is destroyed, OnPause and OnQuit. Routines it hosts end with it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {

class SceneObject;

class Component : public Object {
  public:
    Component();
    ~Component() override;

    SceneObject* sceneObject() const { return sceneObject_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Enabled, on an object active in the hierarchy, not destroyed.
    bool isActiveAndEnabled() const;

    // Starts a routine on this component: it runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine r, bool nested = false);
    void StopRoutine(const RoutineHandle& h);
    void StopAllRoutines();
    std::size_t RunningRoutineCount() const;

    // Receivers for send-message: the engine calls fn(text) on the main thread when a native
    // message for (this object's name, method) is delivered.
    void RegisterMessageReceiver(const std::string& method, std::function<void(const std::string&)> fn);
    bool DeliverMessage(const std::string& method, const std::string& text);

    virtual void OnCreate() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnFixedStep() {}
    virtual void OnDestroy() {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnQuit() {}

  private:
    friend class SceneObject;
    friend class Runtime;
    SceneObject* sceneObject_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    std::vector<std::shared_ptr<RoutineState>> routines_;
    std::map<std::string, std::function<void(const std::string&)>> receivers_;
};

}  // namespace Engine
