/*
 * Flattens the scene into a list of graphics in paint order and tests points against their
 * outlines. Collect takes the sorted root canvases and walks the nodes of each from the top,
 * handing every node's rectangle and matrix down to its children. The corners are stored in world
 * and in screen space, the latter in the form Contains takes.
 */
#include "platform/ui/DrawOrder.h"

#include <algorithm>

#include "platform/engine/Runtime.h"

namespace Engine::UI {
namespace {

// The parent's geometry travels down the walk, so each node costs one matrix product.
struct Frame {
    bool hasRect = false;
    Rect rect;
    Matrix4x4 world = Matrix4x4::Identity();
};

void Walk(SceneObject* node, const Canvas* canvas, const Camera* cam, const Frame& parent,
          std::vector<DrawItem>& out) {
    if (!node->activeInHierarchy()) return;
    const auto* rt = RectTransform::Of(node);
    // Stays empty for a node without a RectTransform, so its children start over with no parent
    // rectangle and an identity matrix.
    Frame here;
    if (rt) {
        const Rect* pr = parent.hasRect ? &parent.rect : nullptr;
        here.hasRect = true;
        here.rect = rt->RectIn(pr);
        // A rectangle driven by its canvas is already placed in world space; multiplying by the
        // parent's matrix would place it twice.
        here.world =
            rt->IsDrivenByCanvas() ? rt->LocalToParentIn(pr) : parent.world * rt->LocalToParentIn(pr);
        // The corners are worked out at the first enabled graphic and shared by the others on the
        // node, so nodes that draw nothing skip the work.
        bool cornersDone = false;
        RectTransform::Corners world{};
        std::array<Vector2, 4> screen{};
        for (auto& c : node->components()) {
            auto* g = dynamic_cast<const Graphic*>(c.get());
            if (!g || c->IsDestroyed() || !c->enabled()) continue;
            if (!cornersDone) {
                world = RectTransform::CornersOf(here.rect);
                for (int i = 0; i < 4; i++) {
                    world[i] = here.world.MultiplyPoint(world[i]);
                    screen[i] = Canvas::WorldToScreenPoint(cam, world[i]);
                }
                cornersDone = true;
            }
            out.push_back(DrawItem{node, rt, canvas, g, world, screen});
        }
    }
    for (auto* child : node->children()) Walk(child, canvas, cam, here, out);
}

}  // namespace

std::vector<const Canvas*> DrawOrder::RootCanvases() {
    std::vector<const Canvas*> out;
    for (auto* obj : Runtime::Get().AllObjects()) {
        if (!obj->activeInHierarchy()) continue;
        auto* c = obj->GetComponent<Canvas>();
        if (c && c->enabled() && c->isRootCanvas()) out.push_back(c);
    }
    // Stable, so canvases of equal order keep the order in which AllObjects lists them. An overlay
    // with order -5 still follows a camera canvas with order 100.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        bool ao = a->renderMode == RenderMode::ScreenSpaceOverlay,
             bo = b->renderMode == RenderMode::ScreenSpaceOverlay;
        if (ao != bo) return bo;  // overlays after the rest
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

std::vector<DrawItem> DrawOrder::Collect() {
    std::vector<DrawItem> out;
    for (const Canvas* c : RootCanvases()) {
        // A root canvas's parents matter only when it keeps its own rectangle (world space).
        SceneObject* top = c->sceneObject();
        Frame above;
        if (auto* parentRt = RectTransform::Of(top->parent())) {
            above.hasRect = true;
            above.rect = parentRt->rect();
            above.world = parentRt->localToWorldMatrix();
        }
        Walk(top, c, c->eventCamera(), above, out);
    }
    return out;
}

bool DrawOrder::Contains(const std::array<Vector2, 4>& q, Vector2 p) {
    // Inside a convex quadrilateral: on the same side of all four edges (either winding).
    bool neg = false, pos = false;
    for (int i = 0; i < 4; i++) {
        // The sign tells the side of the edge. A point exactly on an edge gives 0, which sets
        // neither flag, so the border counts as inside.
        float cross = Vector2::Cross(q[(i + 1) % 4] - q[i], p - q[i]);
        if (cross < 0) neg = true;
        if (cross > 0) pos = true;
    }
    if (neg && pos) return false;
    // A degenerate (zero-area) quadrilateral holds nothing.
    float area = Vector2::Cross(q[2] - q[0], q[3] - q[1]);
    // The cross product of the diagonals is twice the signed area: for the unit square they are
    // (1, 1) and (1, -1), which gives -2.
    return area != 0;
}

}  // namespace Engine::UI
