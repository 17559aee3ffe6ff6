/*
 * Turns a screen point or a node into a press on a control. A press by node finds the node's
 * control and screen centre, then joins the same route as a press by point: hit test, search
 * upwards for a control, checks, OnPress. Press, PressNode and PressPath pass their result through
 * Report for the trace, while TryNode makes a dry run and skips it.
 */
#include "platform/ui/PointerInput.h"

#include "platform/engine/Trace.h"
#include "platform/ui/DrawOrder.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"

namespace Engine::UI {
namespace {

PressResult Report(PressResult r, const std::string& asked) {
    nlohmann::ordered_json fields{{"x", r.point.x}, {"y", r.point.y}, {"pressed", r.pressed}};
    // Present only for presses aimed at a node or path, which tells them apart from presses at a
    // point.
    if (!asked.empty()) fields["node"] = asked;
    if (r.hit) fields["hit"] = NodePath::Of(r.hit);
    if (!r.pressed) fields["reason"] = r.reason;
    Trace::Write("press", std::move(fields));
    return r;
}

// The press at a point; wanted, when set, is the control the caller means to reach. A dry run
// finds out whether it would go through and presses nothing.
PressResult PressAt(Vector2 p, Selectable* wanted, bool dryRun = false) {
    PressResult r;
    r.point = p;
    r.hit = PointerInput::HitTest(p);
    if (!r.hit) {
        r.reason = "nothing to press there";
        return r;
    }
    Selectable* control = PointerInput::ControlOf(r.hit);
    if (!control) {
        r.reason = "blocked by " + NodePath::Of(r.hit);
        return r;
    }
    // Compares controls, not nodes: landing on a label inside the wanted button still counts,
    // while a graphic leading to another control is refused.
    if (wanted && control != wanted) {
        r.reason = "covered by " + NodePath::Of(r.hit);
        return r;
    }
    if (!control->IsInteractable()) {
        r.reason = "not interactable";
        return r;
    }
    // The checks above are shared with a dry run, so its answer matches what a real press would
    // get at that moment.
    if (!dryRun) control->OnPress(p);
    r.control = control;
    r.pressed = true;
    return r;
}

}  // namespace

SceneObject* PointerInput::HitTest(Vector2 p) {
    auto items = DrawOrder::Collect();
    // Walks from the last drawn to the first, so the topmost match wins. Graphics that are not
    // raycast targets let the point through to what lies beneath.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->graphic->raycastTarget && DrawOrder::Contains(it->screenCorners, p)) return it->node;
    return nullptr;
}

Selectable* PointerInput::ControlOf(SceneObject* node) {
    for (; node; node = node->parent())
        for (auto& c : node->components())
            if (auto* s = dynamic_cast<Selectable*>(c.get()); s && !c->IsDestroyed() && c->enabled())
                return s;
    return nullptr;
}

PressResult PointerInput::Press(Vector2 p) {
    return Report(PressAt(p, nullptr), "");
}

namespace {

PressResult OnNode(SceneObject* node, bool dryRun) {
    PressResult r;
    if (!node) {
        r.reason = "no such node";
        return r;
    }
    if (!node->activeInHierarchy()) {
        r.reason = "inactive";
        return r;
    }
    Selectable* control = PointerInput::ControlOf(node);
    auto* rt = RectTransform::Of(node);
    if (!control || !rt) {
        r.reason = "no control there";
        return r;
    }
    // The point is the centre of the node given, which may be a child of the control rather than
    // the control's own node.
    return PressAt(rt->ScreenCenter(), control, dryRun);
}

}  // namespace

PressResult PointerInput::PressNode(SceneObject* node) {
    return Report(OnNode(node, false), node ? NodePath::Of(node) : std::string());
}

PressResult PointerInput::TryNode(SceneObject* node) {
    return OnNode(node, true);
}

PressResult PointerInput::PressPath(SceneObject* from, const std::string& path) {
    SceneObject* node = NodePath::Find(from, path);
    if (!node) {
        PressResult r;
        // Reported here because PressNode would see only a null node and lose the path asked for.
        r.reason = "no node " + path;
        return Report(r, path);
    }
    return PressNode(node);
}

}  // namespace Engine::UI
