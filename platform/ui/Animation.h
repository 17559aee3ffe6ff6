#pragma once
// The legacy animation component: named clips played on the node it sits on and the nodes below.
// Play starts a clip from its beginning (stopping the one playing) and applies its first pose at
// once; each frame's Update advances it by the frame's scaled time and applies the pose. A clip
// played while the node is inactive waits (the engine updates active nodes only). Main thread.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/AnimationClip.h"

namespace Engine::UI {

class Animation : public Component {
  public:
    // The clip Play() without a name plays, and that playAutomatically plays on start.
    std::string clip;
    bool playAutomatically = false;

    // Adds a clip, replacing one of the same name.
    void AddClip(AnimationClip c);
    // The clip of that name, or nullptr. The pointer stays valid until clips are added.
    const AnimationClip* GetClip(const std::string& name) const;
    const std::vector<AnimationClip>& clips() const { return clips_; }

    // False (and nothing changes) when there is no such clip.
    bool Play(const std::string& name);
    bool Play() { return Play(clip); }
    void Stop();
    bool IsPlaying() const { return !playing_.empty(); }
    bool IsPlaying(const std::string& name) const { return !playing_.empty() && playing_ == name; }
    // Seconds into the clip playing (0 when none).
    double playTime() const { return time_; }

    void Start() override;
    void Update() override;

  private:
    std::vector<AnimationClip> clips_;
    std::string playing_;
    double time_ = 0;
};

}  // namespace Engine::UI
