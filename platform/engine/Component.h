#pragma once
// A component on a scene object. The engine calls, on the main thread: Awake when it is added,
// Start before its first Update, Update once a frame, FixedUpdate once a fixed step, OnDestroy when
// it is destroyed, OnApplicationPause and OnApplicationQuit. Routines it hosts end with it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine {

class GameObject;

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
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

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class GameObject;
    friend class Runtime;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    std::vector<std::shared_ptr<RoutineState>> routines_;
    std::map<std::string, std::function<void(const std::string&)>> receivers_;
};

}  // namespace Engine
