#include "PressScript.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/PointerInput.h"

namespace {

// The node at `path` below the root of a page (a scene object without a parent), if any page has one.
Engine::SceneObject* FindOnPages(const std::string& path) {
    for (auto* go : Engine::Runtime::Get().AllObjects()) {
        if (go->parent() || go->IsDestroyed()) continue;
        if (auto* node = Engine::UI::NodePath::Find(go, path)) return node;
    }
    return nullptr;
}

}  // namespace

PressScript::PressScript(std::vector<LauncherOptions::Press> presses) {
    for (auto& p : presses) entries_.push_back({std::move(p), 0});
}

bool PressScript::pending() const {
    for (const auto& e : entries_)
        if (e.done < e.press.times) return true;
    return false;
}

bool PressScript::shownPending() const {
    for (const auto& e : entries_) {
        if (e.done >= e.press.times) continue;
        if (auto* node = FindOnPages(e.press.path); node && node->activeInHierarchy()) return true;
    }
    return false;
}

int PressScript::Step() {
    int pressed = 0;
    for (auto& e : entries_) {
        if (e.done >= e.press.times) continue;
        auto* node = FindOnPages(e.press.path);
        if (!node || !node->activeInHierarchy()) continue;
        // A refused press is tried again every frame; its refusal reaches the trace once, and again
        // only when the reason changes, so a press blocked for minutes writes one line, not millions.
        auto attempt = Engine::UI::PointerInput::TryNode(node);
        if (!attempt.pressed && attempt.reason == e.refusal) continue;
        e.refusal = attempt.pressed ? std::string() : attempt.reason;
        if (Engine::UI::PointerInput::PressNode(node)) {
            e.done++;
            pressed++;
            lastPress_ = Engine::Time::time();
        }
    }
    return pressed;
}
