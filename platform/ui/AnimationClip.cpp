/*
 * Evaluates key-frame curves and writes the results to scene nodes. Sample looks up each curve's
 * node by path on every call, so it holds no node pointers between frames. Curves are applied in
 * order, so a later one wins over an earlier one for the same property.
 */
#include "platform/ui/AnimationClip.h"

#include <algorithm>

#include "platform/ui/Graphic.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"

namespace Engine::UI {

Vector3 AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The returns above leave t strictly between the first and last key, so a later key exists and
    // has one before it. Keys at 1 and 3 with values 10 and 20 give 12.5 at t = 1.5.
    auto next =
        std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
    auto prev = next - 1;
    float span = next->time - prev->time;
    float f = span > 0 ? (t - prev->time) / span : 1;
    return prev->value + (next->value - prev->value) * f;
}

float AnimationClip::length() const {
    // Negative means not set; a length set to 0 counts as given.
    if (length_ >= 0) return length_;
    float end = 0;
    for (auto& c : curves)
        if (!c.keys.empty()) end = std::max(end, c.keys.back().time);
    return end;
}

void AnimationClip::Sample(SceneObject* root, float t) const {
    for (auto& c : curves) {
        auto* node = NodePath::Find(root, c.path);
        if (!node || c.keys.empty()) continue;
        Vector3 v = c.Evaluate(t);
        switch (c.property) {
            case AnimatedProperty::AnchoredPosition:
                if (auto* rt = RectTransform::Of(node)) rt->anchoredPosition = v.xy();
                break;
            case AnimatedProperty::Scale:
                if (auto* rt = RectTransform::Of(node)) rt->localScale = v;
                break;
            case AnimatedProperty::Alpha:
                for (auto& comp : node->components())
                    if (auto* g = dynamic_cast<Graphic*>(comp.get()); g && !comp->IsDestroyed())
                        g->color.a = v.x;
                break;
        }
    }
}

}  // namespace Engine::UI
