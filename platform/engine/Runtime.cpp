#include "platform/engine/Runtime.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/QualityLevels.h"
#include "platform/engine/RecordFile.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/engine/TypeName.h"

namespace Engine {
namespace {

// Every callback of game code that the loop runs goes through here: an exception is logged as an
// exception entry naming the callback, and the loop goes on. `where` is only built on failure.
template <class Fn, class Where>
void Guarded(Fn&& fn, Where&& where) {
    try {
        fn();
    } catch (...) {
        Log::Exception(std::current_exception(), where());
    }
}

std::string Describe(const char* callback, const Component* c) {
    std::string text = TypeNames::SimpleNameOf(typeid(*c)) + "." + callback;
    if (auto* go = c->sceneObject()) text += " on scene object \"" + go->name() + "\"";
    return text;
}

}  // namespace

Runtime& Runtime::Get() {
    static Runtime* r = new Runtime();  // lives for the whole process; never torn down at exit
    return *r;
}

void Runtime::Reset() {
    // Destroy everything now, children with their parents, announcing OnDestroy.
    std::vector<SceneObject*> roots;
    for (auto& o : objects_)
        if (!o->parent()) roots.push_back(o.get());
    for (auto* r : roots) DestroyNow(r);
    objects_.clear();
    pendingObjects_.clear();
    pendingComponents_.clear();
    pendingScene_.reset();
    sceneName_ = "Main";
    time_ = TimeState{};
    PublishStamp();
    longestFrame_ = 0;
    quitRequested_ = quitDelivered_ = false;
    holdForTimedWaits_ = true;
    MainThread::Clear();
    hooks_.clear();
    settleHooks_.clear();
    sceneLoaded.Clear();
    Application::Reset();
    QualityLevels::Reset();
    Preferences::Reload();
    Resources::UnloadAll();
    generation_++;
}

SceneObject* Runtime::CreateObject(const std::string& name) {
    objects_.push_back(std::unique_ptr<SceneObject>(new SceneObject(name)));
    return objects_.back().get();
}

SceneObject* Runtime::FindObject(const std::string& name) const {
    for (auto& o : objects_)
        if (!o->IsDestroyed() && o->name() == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Runtime::AllObjects() const {
    std::vector<SceneObject*> v;
    v.reserve(objects_.size());
    for (auto& o : objects_)
        if (!o->IsDestroyed()) v.push_back(o.get());
    return v;
}

void Runtime::ComponentAdded(Component* c) {
    Guarded([c] { c->OnCreate(); }, [c] { return Describe("OnCreate", c); });
}

void Runtime::RequestDestroy(SceneObject* go) {
    if (go && std::find(pendingObjects_.begin(), pendingObjects_.end(), go) == pendingObjects_.end())
        pendingObjects_.push_back(go);
}

void Runtime::RequestDestroy(Component* c) {
    if (c && std::find(pendingComponents_.begin(), pendingComponents_.end(), c) == pendingComponents_.end())
        pendingComponents_.push_back(c);
}

void Runtime::PostMessage(std::string objectName, std::string method, std::string text) {
    MainThread::Post([this, m = Message{std::move(objectName), std::move(method), std::move(text)}] {
        DeliverMessage(m);
    });
}

void Runtime::SetPaused(bool paused) {
    for (auto* c : LiveComponents())
        Guarded([c, paused] { c->OnPause(paused); }, [c] { return Describe("OnPause", c); });
}

void Runtime::RequestQuit() {
    quitRequested_ = true;
}

void Runtime::LoadScene(const std::string& name) {
    pendingScene_ = name;
}

int Runtime::AddFrameHook(std::function<void()> fn) {
    hooks_.push_back({nextHook_, std::move(fn)});
    return nextHook_++;
}

int Runtime::AddSettleHook(std::function<bool()> fn) {
    settleHooks_.push_back({nextHook_, std::move(fn)});
    return nextHook_++;
}

void Runtime::RemoveFrameHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](auto& h) { return h.id == id; }),
                 hooks_.end());
    settleHooks_.erase(
        std::remove_if(settleHooks_.begin(), settleHooks_.end(), [id](auto& h) { return h.id == id; }),
        settleHooks_.end());
}

std::vector<Component*> Runtime::LiveComponents() const {
    std::vector<Component*> v;
    for (auto& o : objects_) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (!c->IsDestroyed() && c->enabled()) v.push_back(c.get());
    }
    return v;
}

void Runtime::Step(double realDt) {
    auto started = std::chrono::steady_clock::now();
    if (realDt < 0) realDt = 0;
    auto& t = time_;
    t.frameCount++;
    t.realDeltaTime = std::min(realDt, t.maximumDeltaTime);
    t.clampedRealTime += t.realDeltaTime;
    t.realtime += realDt;
    t.deltaTime = t.realDeltaTime * t.timeScale;
    t.time += t.deltaTime;
    PublishStamp();

    MainThread::BindToCurrentThread();
    MainThread::Drain();
    RunFixedSteps(t.deltaTime);
    StartAndUpdate();
    RunRoutines();
    auto hooks = hooks_;
    for (auto& h : hooks) Guarded(h.fn, [&h] { return "frame hook " + std::to_string(h.id); });
    Settle();
    EndOfFrame();
    if (Application::isQuitRequested()) quitRequested_ = true;
    if (quitRequested_ && !quitDelivered_) {
        quitDelivered_ = true;
        for (auto* c : LiveComponents()) Guarded([c] { c->OnQuit(); }, [c] { return Describe("OnQuit", c); });
        Guarded([] { Preferences::Save(); }, [] { return std::string("saving the preferences"); });
        // The process may end right after the quit: every record written so far reaches the disk.
        Guarded([] { RecordFile::FinishAll(); }, [] { return std::string("finishing the record saves"); });
    }
    Guarded([] { Preferences::FlushIfDirty(); }, [] { return std::string("saving the preferences"); });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    longestFrame_ = std::max(longestFrame_, took);
}

void Runtime::PublishStamp() {
    std::lock_guard lock(stampMutex_);
    stamp_ = {time_.frameCount, time_.time};
}

Runtime::FrameStamp Runtime::frameStamp() const {
    std::lock_guard lock(stampMutex_);
    return stamp_;
}

long long Runtime::Run(IClock& clock, std::optional<double> maxSeconds, std::function<bool()> stop) {
    long long frames = 0;
    double start = clock.Now();
    double last = start;
    double next = start;
    while (!quitRequested_) {
        if (stop && stop()) break;
        double now = clock.Now();
        if (maxSeconds && now - start >= *maxSeconds) break;
        Step(now - last);
        last = now;
        frames++;
        int fps = Application::frameRate();
        double period = fps > 0 ? 1.0 / fps : 1.0 / 60;
        next = std::max(next + period, clock.Now() - period);
        if (auto wait = holdForTimedWaits_ ? SecondsToNextTimedWait() : std::nullopt) {
            // Holding the next tick (never moving it earlier) keeps the rate a cap. The
            // frame's times are those of its start (`last`), so the wait ends that long after it.
            double due = last + *wait;
            if (due > next && due < next + period) next = due;
        }
        clock.SleepUntil(next);
    }
    return frames;
}

template <class F>
void Runtime::ForEachWaitingRoutine(F&& f) const {
    for (auto& o : objects_) {
        if (o->IsDestroyed()) continue;
        for (auto& c : o->components()) {
            if (c->IsDestroyed()) continue;
            for (auto& s : c->routines_)
                if (!s->finished && s->handle) f(s);
        }
    }
}

std::optional<double> Runtime::SecondsToNextTimedWait() const {
    std::optional<double> soonest;
    auto consider = [&soonest](double seconds) {
        if (!soonest || seconds < *soonest) soonest = seconds;
    };
    ForEachWaitingRoutine([&](const std::shared_ptr<RoutineState>& s) {
        auto& p = s->handle.promise();
        // Scaled time runs at the time scale (and holds at 0); a frame advances it by at most
        // maximumDeltaTime, so a wait longer than that is reached over several frames.
        if (p.wakeAtTime && time_.timeScale > 0)
            consider(std::min((*p.wakeAtTime - time_.time) / time_.timeScale, time_.maximumDeltaTime));
        if (p.wakeAtRealtime) consider(*p.wakeAtRealtime - time_.realtime);
    });
    return soonest;
}

void Runtime::DeliverMessage(const Message& m) {
    SceneObject* go = FindObject(m.object);
    bool delivered = false;
    if (go) {
        // A receiver may add components to this object: walk the ones present now.
        std::vector<Component*> targets;
        for (auto& c : go->components()) targets.push_back(c.get());
        for (auto* c : targets) {
            if (c->IsDestroyed()) continue;
            delivered = c->DeliverMessage(m.method, m.text) || delivered;
        }
    }
    if (!delivered) Log::Warning("SendMessage: no receiver " + m.method + " on object " + m.object);
}

void Runtime::RunFixedSteps(double scaledDt) {
    auto& t = time_;
    t.fixedAccumulator += scaledDt;
    while (t.fixedAccumulator + 1e-9 >= t.fixedDeltaTime) {
        t.fixedAccumulator -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        for (auto* c : LiveComponents()) {
            if (!c->started_) continue;
            Guarded([c] { c->OnFixedStep(); }, [c] { return Describe("OnFixedStep", c); });
        }
        t.inFixedStep = false;
    }
    if (t.fixedAccumulator < 0) t.fixedAccumulator = 0;
}

void Runtime::StartAndUpdate() {
    auto live = LiveComponents();
    for (auto* c : live) {
        if (!c->started_ && !c->IsDestroyed()) {
            c->started_ = true;
            Guarded([c] { c->Start(); }, [c] { return Describe("Start", c); });
        }
    }
    for (auto* c : live)
        if (c->started_ && !c->IsDestroyed() && c->enabled())
            Guarded([c] { c->Update(); }, [c] { return Describe("Update", c); });
}

void Runtime::RunRoutines() {
    long long frame = time_.frameCount;
    std::vector<std::shared_ptr<RoutineState>> ready;
    for (auto& o : objects_) {
        if (o->IsDestroyed()) continue;
        for (auto& c : o->components()) {
            if (c->IsDestroyed()) continue;
            auto& list = c->routines_;
            list.erase(std::remove_if(list.begin(), list.end(), [](auto& s) { return s->finished; }),
                       list.end());
            for (auto& s : list) ready.push_back(s);
        }
    }
    for (auto& s : ready) {
        if (s->finished || !s->handle) continue;
        auto& p = s->handle.promise();
        if (p.suspendFrame >= frame) continue;
        if (p.ready) {
            // A predicate that throws ends the wait; the routine gets the exception at its co_await.
            bool due = false;
            try {
                due = p.ready();
            } catch (...) {
                p.waitError = std::current_exception();
                due = true;
            }
            if (!due) continue;
        }
        RoutineHandle::Resume(s);
    }
}

bool Runtime::ResumeCompletedOperationWaits() {
    std::vector<std::shared_ptr<RoutineState>> due;
    ForEachWaitingRoutine([&](const std::shared_ptr<RoutineState>& s) {
        auto& p = s->handle.promise();
        // An operation wait's predicate only reads the operation's shared state.
        if (p.waitsOnOperation && p.ready && p.ready()) due.push_back(s);
    });
    for (auto& s : due) RoutineHandle::Resume(s);
    return !due.empty();
}

void Runtime::Settle() {
    // An operation that completed during the frame lets its routine step on now rather than a frame
    // later; what that step starts gets its turn too, while the settle hooks have budget. Each pass
    // needs a routine that stepped on, so a frame with nothing completed costs one scan.
    constexpr int kMostPasses = 64;
    for (int pass = 0; pass < kMostPasses && ResumeCompletedOperationWaits(); ++pass) {
        bool budgetLeft = !settleHooks_.empty();
        auto hooks = settleHooks_;
        for (auto& h : hooks) {
            bool left = true;
            Guarded([&] { left = h.fn(); }, [&h] { return "settle hook " + std::to_string(h.id); });
            budgetLeft = budgetLeft && left;
        }
        if (!budgetLeft) break;
    }
}

void Runtime::DestroyComponentNow(Component* c) {
    if (c->IsDestroyed()) return;
    c->StopAllRoutines();
    Guarded([c] { c->OnDestroy(); }, [c] { return Describe("OnDestroy", c); });
    c->MarkDestroyed();
}

void Runtime::DestroyNow(SceneObject* go) {
    if (go->IsDestroyed()) return;
    auto children = go->children();
    for (auto* ch : children) DestroyNow(ch);
    // A destroy hook may add components to this object; they go with it (index walk: the list grows).
    for (std::size_t i = 0; i < go->components_.size(); i++) DestroyComponentNow(go->components_[i].get());
    go->MarkDestroyed();
    if (auto* p = go->parent()) p->RemoveChild(go);
}

void Runtime::EndOfFrame() {
    // Destruction requested during a destroy hook is carried out in the same pass.
    auto drain = [this] {
        while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
            auto comps = std::move(pendingComponents_);
            pendingComponents_.clear();
            for (auto* c : comps) DestroyComponentNow(c);
            auto objs = std::move(pendingObjects_);
            pendingObjects_.clear();
            for (auto* g : objs) DestroyNow(g);
        }
    };
    drain();
    if (pendingScene_) {
        std::string name = *pendingScene_;
        pendingScene_.reset();
        for (auto* g : AllObjects())
            if (!g->parent() && !g->IsPersistent()) DestroyNow(g);
        // Requests made by the scene's destroy hooks are carried out before anything is freed, so
        // none of them is left pointing at a freed object.
        drain();
        sceneName_ = name;
        Trace::Write("scene", {{"name", name}});
        sceneLoaded.InvokeGuarded(
            [&name](std::exception_ptr e) { Log::Exception(e, "scene-loaded event of \"" + name + "\""); },
            name);
    }
    // Free what was destroyed; components of live objects that were destroyed go too.
    for (auto& o : objects_) {
        if (o->IsDestroyed()) continue;
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->IsDestroyed(); }), cs.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->IsDestroyed(); }),
                   objects_.end());
}

}  // namespace Engine
