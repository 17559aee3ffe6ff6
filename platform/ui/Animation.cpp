/*
 * Plays one clip at a time, remembered by name and by the seconds already played. Play sets both
 * and poses the nodes; Update then advances the time, samples the clip and applies its wrap mode
 * at the end. Stop clears both but leaves the last pose on the nodes.
 */
#include "platform/ui/Animation.h"

#include <cmath>

#include "platform/engine/Time.h"

namespace Engine::UI {

void Animation::AddClip(AnimationClip c) {
    for (auto& existing : clips_)
        if (existing.name == c.name) {
            // Playback goes by name, so a replaced clip that is playing carries on at the same
            // time with the new curves.
            existing = std::move(c);
            return;
        }
    clips_.push_back(std::move(c));
}

const AnimationClip* Animation::GetClip(const std::string& name) const {
    for (auto& c : clips_)
        if (c.name == name) return &c;
    return nullptr;
}

bool Animation::Play(const std::string& name) {
    const AnimationClip* c = GetClip(name);
    if (!c) return false;
    playing_ = name;
    time_ = 0;
    c->Sample(sceneObject(), 0);
    return true;
}

void Animation::Stop() {
    playing_.clear();
    time_ = 0;
}

void Animation::Start() {
    // A clip already started by a Play call is not restarted.
    if (playAutomatically && !clip.empty() && !IsPlaying()) Play(clip);
}

void Animation::Update() {
    if (playing_.empty()) return;
    const AnimationClip* c = GetClip(playing_);
    if (!c) {
        Stop();
        return;
    }
    time_ += Time::deltaTime();
    double len = c->length();
    // Sums of frame times fall a hair short of the decimal they add up to.
    constexpr double kSlack = 1e-6;
    // Ten steps of 0.1 add up to 0.9999999999999999, which must count as the end of a one-second
    // clip.
    if (time_ + kSlack < len) {
        c->Sample(sceneObject(), static_cast<float>(time_));
        return;
    }
    switch (c->wrapMode) {
        case WrapMode::Once:
            c->Sample(sceneObject(), static_cast<float>(len));
            Stop();
            break;
        case WrapMode::ClampForever:
            c->Sample(sceneObject(), static_cast<float>(len));
            break;
        case WrapMode::Loop:
            // The overshoot carries into the next round: 2.3 seconds in a one-second clip becomes
            // about 0.3. A zero length would make fmod return NaN.
            time_ = len > 0 ? std::fmod(time_ + kSlack, len) : 0;
            c->Sample(sceneObject(), static_cast<float>(time_));
            break;
    }
}

}  // namespace Engine::UI
