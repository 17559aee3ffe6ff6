#include "platform/ui/DrawOrder.h"

#include <algorithm>

#include "platform/engine/Runtime.h"

namespace Engine::UI {
namespace {

void Walk(SceneObject* node, const Canvas* canvas, std::vector<DrawItem>& out) {
    if (!node->activeInHierarchy()) return;
    const auto* rt = RectTransform::Of(node);
    if (rt) {
        for (auto& c : node->components()) {
            auto* g = dynamic_cast<const Graphic*>(c.get());
            if (!g || c->IsDestroyed() || !c->enabled()) continue;
            DrawItem item{node, rt, canvas, g, rt->GetWorldCorners(), rt->GetScreenCorners()};
            out.push_back(item);
        }
    }
    for (auto* child : node->children()) Walk(child, canvas, out);
}

}  // namespace

std::vector<const Canvas*> DrawOrder::RootCanvases() {
    std::vector<const Canvas*> out;
    for (auto* obj : Runtime::Get().AllObjects()) {
        if (!obj->activeInHierarchy()) continue;
        auto* c = obj->GetComponent<Canvas>();
        if (c && c->enabled() && c->isRootCanvas()) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        bool ao = a->renderMode == RenderMode::ScreenSpaceOverlay, bo = b->renderMode == RenderMode::ScreenSpaceOverlay;
        if (ao != bo) return bo;  // overlays after the rest
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

std::vector<DrawItem> DrawOrder::Collect() {
    std::vector<DrawItem> out;
    for (const Canvas* c : RootCanvases()) Walk(c->sceneObject(), c, out);
    return out;
}

bool DrawOrder::Contains(const std::array<Vector2, 4>& q, Vector2 p) {
    // Inside a convex quadrilateral: on the same side of all four edges (either winding).
    bool neg = false, pos = false;
    for (int i = 0; i < 4; i++) {
        float cross = Vector2::Cross(q[(i + 1) % 4] - q[i], p - q[i]);
        if (cross < 0) neg = true;
        if (cross > 0) pos = true;
    }
    if (neg && pos) return false;
    // A degenerate (zero-area) quadrilateral holds nothing.
    float area = Vector2::Cross(q[2] - q[0], q[3] - q[1]);
    return area != 0;
}

}  // namespace Engine::UI
