#pragma once
// A named clip of the legacy animation component: curves of key frames over time, each driving one
// property of a node below the animated one (given by path, empty for the animated node itself):
// the anchored position, the scale, or the colour alpha of the node's graphics. Values between
// key frames are interpolated linearly; before the first key the first value holds, after the last
// the last. The clip's length in seconds is given, or else the time of its last key frame.
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

enum class WrapMode {
    Once,          // stops at the end, leaving the end pose
    Loop,          // starts over
    ClampForever,  // holds the end pose and keeps playing until stopped
};

enum class AnimatedProperty { AnchoredPosition, Scale, Alpha };

struct Keyframe {
    float time = 0;
    Vector3 value;  // position: x, y; scale: x, y, z; alpha: x
};

struct AnimationCurve {
    std::string path;
    AnimatedProperty property = AnimatedProperty::AnchoredPosition;
    std::vector<Keyframe> keys;  // in time order
    Vector3 Evaluate(float t) const;
};

class AnimationClip {
  public:
    std::string name;
    WrapMode wrapMode = WrapMode::Once;
    std::vector<AnimationCurve> curves;

    // The explicit length if set, else the time of the last key frame of any curve.
    float length() const;
    void setLength(float seconds) { length_ = seconds; }

    // Applies every curve at time t (seconds from the clip's start) to the nodes below root.
    // Curves whose node is missing are skipped.
    void Sample(SceneObject* root, float t) const;

  private:
    float length_ = -1;
};

}  // namespace Engine::UI
