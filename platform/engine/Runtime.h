#pragma once
// The engine's frame loop and object registry: owns every scene object, runs the component life
// cycle, the fixed-step loop, routines, send-message delivery, end-of-frame destruction and scene
// loads. One per process (shared by the host and every game module). Main thread only, except
// PostMessage and frameStamp, which any thread may call. Every callback of game code that the loop
// runs is guarded: an exception is logged as an exception entry and the frame goes on, so the
// end-of-frame work always runs.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/SceneObject.h"

namespace Engine {

class SceneObject;
class Component;

class Runtime {
  public:
    static Runtime& Get();

    // Destroys every object at once and resets time, queues and settings to a new process's state.
    // Tests call it between cases.
    void Reset();
    // Counts resets; process-wide state kept outside the Runtime (singleton registrations) compares it
    // to know that a reset happened.
    long long generation() const { return generation_; }

    // One frame of real duration realDt: queued native messages, fixed steps, Start and Update,
    // routines, end-of-frame destruction and scene load, preference flush.
    void Step(double realDt);
    // Runs frames on the clock at Application's target frame rate until Quit is requested, stop()
    // returns true, or maxSeconds of clock time passed. Returns the number of frames run. Frames run
    // on ticks one period apart (after a frame longer than a period, the next follows at once); when
    // a routine's timed wait ends between two ticks, the next tick is held until that moment (and
    // the ticks go on from there), so the routine resumes when its time has come rather than up to a
    // period later. A tick is never moved earlier: the rate stays a cap.
    long long Run(IClock& clock, std::optional<double> maxSeconds = std::nullopt,
                  std::function<bool()> stop = {});
    // Whether Run holds a tick for a timed wait (on after a reset). A host that shows its frames turns
    // it off: there a held frame would be a frame shown late once a second (the clock's step).
    void setHoldForTimedWaits(bool hold) { holdForTimedWaits_ = hold; }
    // Longest real time one frame took, in seconds, since the last reset of this figure.
    double longestFrameSeconds() const { return longestFrame_; }
    void resetLongestFrame() { longestFrame_ = 0; }

    // Any thread: queue (object name, method, text) for delivery in the next frame, through the one
    // hand-over queue (MainThread), in order with the other work posted there.
    void PostMessage(std::string objectName, std::string method, std::string text);

    // Pause and focus: tells every component; quit: tells every component once and ends Run.
    void SetPaused(bool paused);
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit();

    // Destroys every scene object not kept across scene loads, at the end of this frame.
    void LoadScene(const std::string& name);
    const std::string& activeSceneName() const { return sceneName_; }
    Event<const std::string&> sceneLoaded;

    // Work the frame loop runs each frame after the routines (the asset system's time slice,
    // the callback queues of service layers). Returns an id for RemoveFrameHook.
    int AddFrameHook(std::function<void()> fn);
    // Work that advances asynchronous operations again later in the same frame, after routines that
    // waited on an operation which completed stepped on (and may have started new operations). Runs
    // only in such frames, after the frame hooks; returns false when its own time budget for the
    // frame is used up, which ends the frame's settling. Removed with RemoveFrameHook.
    int AddSettleHook(std::function<bool()> fn);
    void RemoveFrameHook(int id);

    // Registry access used by SceneObject and Component.
    SceneObject* CreateObject(const std::string& name);
    SceneObject* FindObject(const std::string& name) const;
    std::vector<SceneObject*> AllObjects() const;
    template <class T>
    T* FindFirstComponent() const {
        for (auto* go : AllObjects()) {
            if (!go->activeInHierarchy()) continue;
            for (auto& c : go->components())
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed() && c->enabled()) return t;
        }
        return nullptr;
    }
    void RequestDestroy(SceneObject* go);
    void RequestDestroy(Component* c);
    void ComponentAdded(Component* c);

    // Time state (read through Engine::Time).
    struct TimeState {
        double time = 0, deltaTime = 0, clampedRealTime = 0, realDeltaTime = 0, realtime = 0;
        double fixedTime = 0, fixedDeltaTime = 0.02, timeScale = 1, maximumDeltaTime = 1.0 / 3;
        double fixedAccumulator = 0;
        long long frameCount = 0;
        bool inFixedStep = false;
    };
    TimeState& time() { return time_; }

    // The frame count and scaled game time of the frame being run, as the frame loop last
    // published them (at the start of each frame and at a reset). Any thread; both values are of the
    // same frame.
    struct FrameStamp {
        long long frame = 0;
        double time = 0;
    };
    FrameStamp frameStamp() const;

  private:
    Runtime() = default;
    void RunFixedSteps(double scaledDt);
    void StartAndUpdate();
    void RunRoutines();
    bool ResumeCompletedOperationWaits();
    // Calls f(state) for each routine of a live component that is still waiting, in scene order.
    template <class F>
    void ForEachWaitingRoutine(F&& f) const;
    // Real seconds from now until the earliest timed wait of a routine ends, if any.
    std::optional<double> SecondsToNextTimedWait() const;
    void Settle();
    void EndOfFrame();
    void DestroyNow(SceneObject* go);
    void DestroyComponentNow(Component* c);
    std::vector<Component*> LiveComponents() const;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
    std::optional<std::string> pendingScene_;
    std::string sceneName_ = "Main";
    TimeState time_;
    void PublishStamp();
    mutable std::mutex stampMutex_;
    FrameStamp stamp_;
    double longestFrame_ = 0;
    long long generation_ = 0;
    bool quitRequested_ = false;
    bool quitDelivered_ = false;
    bool holdForTimedWaits_ = true;

    struct Message {
        std::string object, method, text;
    };
    void DeliverMessage(const Message& m);

    struct Hook {
        int id;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks_;
    struct SettleHook {
        int id;
        std::function<bool()> fn;
    };
    std::vector<SettleHook> settleHooks_;
    int nextHook_ = 1;
};

}  // namespace Engine
